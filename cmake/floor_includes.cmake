# Run by the build (cmake -P) for one floor: every quoted include of ours in the floor's files
# must name a folder the floor reaches (its own or one of a floor it links). Leaves a stamp
# when all is well; otherwise the build stops with every wrong-way include named.
#   -DMANIFEST=<file>  written at configure time: FLOOR, REACH (folders) and FILES
#   -DSTAMP=<file>
include(${MANIFEST})
set(problems "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    # only our own trees are floors; a name without a folder is a sibling file (moc, .inc)
    if(NOT included MATCHES "^(till|ui_kit|runner|tools|tests)/")
      continue()
    endif()
    get_filename_component(folder ${included} DIRECTORY)
    list(FIND REACH ${folder} found)
    if(found EQUAL -1)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
      string(APPEND problems "\n  ${shown} includes ${included}")
    endif()
  endforeach()
endforeach()
if(problems)
  string(REPLACE ";" ", " reach "${REACH}")
  message(FATAL_ERROR "Floor ${FLOOR} includes upward or sideways:${problems}\n"
                      "It may include only: ${reach}")
endif()
file(WRITE ${STAMP} "")
