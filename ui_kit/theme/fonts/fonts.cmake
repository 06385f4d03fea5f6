# The Inter faces of kaldro_widgets, bundled as Qt resources: Debian's static faces as they
# are, and "Inter Tabular" derived from them at build time (derive_tabular.py).

set(KALDRO_INTER_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Folder with Debian's static Inter faces (fonts-inter)")
set(KALDRO_INTER_FACES Regular Medium SemiBold Bold ExtraBold)

# Debian's own interpreter: python3-fonttools installs the module for it.
find_program(KALDRO_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KALDRO_FONT_PYTHON)
  find_program(KALDRO_FONT_PYTHON NAMES python3 REQUIRED)
endif()
execute_process(COMMAND ${KALDRO_FONT_PYTHON} -c "import fontTools" RESULT_VARIABLE kaldro_fonttools_missing
                OUTPUT_QUIET ERROR_QUIET)
if(kaldro_fonttools_missing)
  message(FATAL_ERROR "${KALDRO_FONT_PYTHON} cannot import fontTools: install python3-fonttools (scripts/bootstrap)")
endif()

set(kaldro_font_dir ${CMAKE_BINARY_DIR}/kaldro_fonts)
set(kaldro_font_script ${CMAKE_CURRENT_LIST_DIR}/derive_tabular.py)
set(kaldro_font_licence /usr/share/doc/fonts-inter/copyright)
file(MAKE_DIRECTORY ${kaldro_font_dir})

set(kaldro_qrc_files "")
set(kaldro_derived "")
foreach(face ${KALDRO_INTER_FACES})
  set(source ${KALDRO_INTER_DIR}/Inter-${face}.otf)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: install fonts-inter (scripts/bootstrap)")
  endif()
  set(derived ${kaldro_font_dir}/InterTabular-${face}.otf)
  add_custom_command(OUTPUT ${derived}
                     COMMAND ${KALDRO_FONT_PYTHON} ${kaldro_font_script} ${source} ${derived}
                     DEPENDS ${source} ${kaldro_font_script}
                     COMMENT "Deriving Inter Tabular ${face}" VERBATIM)
  list(APPEND kaldro_derived ${derived})
  string(APPEND kaldro_qrc_files "    <file alias=\"Inter-${face}.otf\">${source}</file>\n")
  string(APPEND kaldro_qrc_files "    <file alias=\"InterTabular-${face}.otf\">${derived}</file>\n")
endforeach()
# The licence travels with the faces.
if(EXISTS ${kaldro_font_licence})
  string(APPEND kaldro_qrc_files "    <file alias=\"Inter-LICENSE.txt\">${kaldro_font_licence}</file>\n")
endif()

# Written only when it changes, so a new configure does not rebuild the resources.
file(WRITE ${kaldro_font_dir}/kaldro_fonts.qrc.in
     "<RCC>\n  <qresource prefix=\"/kaldro/fonts\">\n${kaldro_qrc_files}  </qresource>\n</RCC>\n")
configure_file(${kaldro_font_dir}/kaldro_fonts.qrc.in ${kaldro_font_dir}/kaldro_fonts.qrc COPYONLY)

add_custom_target(kaldro_tabular_fonts DEPENDS ${kaldro_derived})
qt_add_resources(KALDRO_FONT_SOURCES ${kaldro_font_dir}/kaldro_fonts.qrc)
target_sources(kaldro_widgets PRIVATE ${KALDRO_FONT_SOURCES})
add_dependencies(kaldro_widgets kaldro_tabular_fonts)
