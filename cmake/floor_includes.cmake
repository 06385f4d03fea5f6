# Run by the build (cmake -P) for one floor: every include of ours in the floor's files must
# name a folder the floor reaches (its own or one of a floor it links), or a single file a floor
# it links hands out. Leaves a stamp when all is well; otherwise the build stops with every
# wrong-way include named.
#   -DMANIFEST=<file>  written at configure time: FLOOR, CMAKE_SOURCE_DIR, REACH (folders or
#                      files, from the source root) and FILES
#   -DSTAMP=<file>
# An include is taken the way the compiler finds it: "..." first beside the including file
# (so "../state/x.h" and "state/x.h" count by where they land), then from the source root;
# <...> from the source root only.
cmake_minimum_required(VERSION 3.25)
include(${MANIFEST})
set(root "${CMAKE_SOURCE_DIR}")
set(problems "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(here ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(named "${CMAKE_MATCH_1}")
      set(beside "")
      cmake_path(ABSOLUTE_PATH named BASE_DIRECTORY "${here}" NORMALIZE OUTPUT_VARIABLE beside)
      # a ./ or ../ name means the including file's folder even when nothing is there yet
      if(EXISTS "${beside}" OR named MATCHES "^\\.\\.?/")
        cmake_path(IS_PREFIX root "${beside}" NORMALIZE inside)
        if(NOT inside)
          continue()
        endif()
        file(RELATIVE_PATH included "${root}" "${beside}")
      else()
        cmake_path(SET included NORMALIZE "${named}")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      cmake_path(SET included NORMALIZE "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    # only our own trees are floors; a name without a folder is a sibling file (moc, .inc)
    if(NOT included MATCHES "^(till|ui_kit|runner|tools|tests)/")
      continue()
    endif()
    get_filename_component(folder ${included} DIRECTORY)
    if(NOT folder IN_LIST REACH AND NOT included IN_LIST REACH)
      file(RELATIVE_PATH shown "${root}" ${file})
      string(STRIP "${line}" written)
      string(FIND "${written}" "${included}" plain)
      if(NOT plain EQUAL -1)
        string(APPEND problems "\n  ${shown} includes ${included}")
      else()
        string(APPEND problems "\n  ${shown} includes ${included} (${written})")
      endif()
    endif()
  endforeach()
endforeach()
if(problems)
  string(REPLACE ";" ", " reach "${REACH}")
  message(FATAL_ERROR "Floor ${FLOOR} includes upward or sideways:${problems}\n"
                      "It may include only: ${reach}")
endif()
file(WRITE ${STAMP} "")
