# Runs cmake/floor_includes.cmake over a table of include forms in a small tree of its own: each
# wrong-way form must stop the check and name the include, each right-way form must pass.
#   -DGUARD=<cmake/floor_includes.cmake>  -DWORK=<an empty folder to build the tree in>
cmake_minimum_required(VERSION 3.25)
# a folder of this run's own: copies of the suite run side by side
string(TIMESTAMP started "%s%f")
string(RANDOM LENGTH 8 tag)
set(WORK ${WORK}/${started}-${tag})
file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/src)
foreach(existing till/core/clock.h till/api/core_api.h till/state/pos.h till/state/state_util.h
                 till/ui/screen.h ui_kit/widgets/button.h runner/host_interface.h
                 runner/engine_host.h runner/platform/platform.h runner/plugins/url_launcher.h)
  file(WRITE ${root}/${existing} "")
endforeach()

# floor | the file that includes | reach | the include line | PASS, or the include it must name
set(rows
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"till/api/core_api.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include <till/api/core_api.h>|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"../api/core_api.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"../../till/core/clock.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"./state_util.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"state_util.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"moc_orders.cpp\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"till/ui/../api/core_api.h\"|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include <QWidget>|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include <qt6keychain/keychain.h>|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|  #  include   <till/core/clock.h>|PASS"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"till/ui/screen.h\"|till/ui/screen.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include <till/ui/screen.h>|till/ui/screen.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"../ui/screen.h\"|till/ui/screen.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"../ui/not_yet_there.h\"|till/ui/not_yet_there.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"../../ui_kit/widgets/button.h\"|ui_kit/widgets/button.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include <ui_kit/widgets/button.h>|ui_kit/widgets/button.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include \"till/api/../ui/screen.h\"|till/ui/screen.h"
  "till_state|till/state/orders.cpp|till/state,till/api,till/core|#include<till/ui/screen.h>|till/ui/screen.h"
  # from the top of till/ a folder name lands beside the file first
  "till_core|till/core/money.cpp|till/core|#include \"../state/pos.h\"|till/state/pos.h"
  "app|till/main.cpp|till,till/core|#include \"core/clock.h\"|PASS"
  "app|till/main.cpp|till,till/core|#include \"state/pos.h\"|till/state/pos.h"
  # the application reaches the runner's contract and nothing else of it
  "app|till/main.cpp|till,runner/host_interface.h|#include \"runner/host_interface.h\"|PASS"
  "app|till/main.cpp|till,runner/host_interface.h|#include <runner/host_interface.h>|PASS"
  "app|till/main.cpp|till,runner/host_interface.h|#include \"runner/engine_host.h\"|runner/engine_host.h"
  "app|till/main.cpp|till,runner/host_interface.h|#include \"../runner/engine_host.h\"|runner/engine_host.h"
  # runner/ is a floor of its own
  "runner_core|runner/main.cpp|runner,runner/platform,runner/plugins|#include \"runner/platform/platform.h\"|PASS"
  "runner_core|runner/main.cpp|runner,runner/platform,runner/plugins|#include \"plugins/url_launcher.h\"|PASS"
  "runner_core|runner/platform/posix.cpp|runner,runner/platform,runner/plugins|#include \"../host_interface.h\"|PASS"
  "runner_core|runner/main.cpp|runner,runner/platform,runner/plugins|#include \"till/state/pos.h\"|till/state/pos.h"
  "runner_core|runner/main.cpp|runner,runner/platform,runner/plugins|#include <ui_kit/widgets/button.h>|ui_kit/widgets/button.h"
  "runner_core|runner/platform/posix.cpp|runner,runner/platform,runner/plugins|#include \"../../till/state/pos.h\"|till/state/pos.h"
  "host_plugins|runner/plugins/url_launcher.cpp|runner/plugins,runner/host_interface.h|#include \"../engine_host.h\"|runner/engine_host.h"
  # a name that leaves the tree is not ours
  "till_state|till/state/orders.cpp|till/state|#include \"../../../../../../../../usr/include/stdio.h\"|PASS")

set(failures "")
set(n 0)
foreach(row IN LISTS rows)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" cells "${row}")
  list(GET cells 0 floor)
  list(GET cells 1 file)
  list(GET cells 2 reach)
  list(GET cells 3 line)
  list(GET cells 4 expected)
  string(REPLACE "," ";" reach "${reach}")
  set(case ${WORK}/case${n})
  set(including ${root}/${file})
  file(WRITE ${including} "${line}\n")
  file(WRITE ${case}.cmake "set(FLOOR ${floor})\nset(CMAKE_SOURCE_DIR \"${root}\")\n"
                           "set(REACH \"${reach}\")\nset(FILES \"${including}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${case}.cmake -DSTAMP=${case}.ok -P ${GUARD}
                  RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
  file(REMOVE ${including})
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0 OR NOT EXISTS ${case}.ok)
      string(APPEND failures "\n  ${file}: ${line} was stopped:\n${said}")
    endif()
  elseif(result EQUAL 0 OR EXISTS ${case}.ok)
    string(APPEND failures "\n  ${file}: ${line} passed")
  elseif(NOT said MATCHES "${file} includes ${expected}")
    string(APPEND failures "\n  ${file}: ${line} was stopped without naming ${expected}:\n${said}")
  endif()
endforeach()

# every wrong-way include of a file is named, not only the first
set(including ${root}/till/state/both.cpp)
file(WRITE ${including} "#include \"../ui/screen.h\"\n#include \"till/state/pos.h\"\n#include <ui_kit/widgets/button.h>\n")
file(WRITE ${WORK}/both.cmake "set(FLOOR till_state)\nset(CMAKE_SOURCE_DIR \"${root}\")\n"
                              "set(REACH \"till/state\")\nset(FILES \"${including}\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${WORK}/both.cmake -DSTAMP=${WORK}/both.ok -P ${GUARD}
                RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
if(result EQUAL 0 OR NOT said MATCHES "includes till/ui/screen.h" OR NOT said MATCHES "includes ui_kit/widgets/button.h"
   OR said MATCHES "includes till/state/pos.h")
  string(APPEND failures "\n  both.cpp: the two wrong-way includes were not both named, alone:\n${said}")
endif()

file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "The floor guard let through or stopped the wrong forms:${failures}")
endif()
message(STATUS "${n} include forms and one file with two wrong-way includes judged as they should be")
