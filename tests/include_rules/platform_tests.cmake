# Holds the rule that the systems' differences live in vesk/platform/: outside it, a preprocessor
# test of the system (_WIN32, __linux__, ...) appears in app/, vesk/ and examples/ only in the
# files named in ALLOWED, each for a reason docs/platform.md gives. Fails naming every other line.
#
#   cmake -DROOT=dir "-DALLOWED=a|b" -P platform_tests.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" allowed "${ALLOWED}")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/app/*.cpp" "${ROOT}/app/*.hpp"
     "${ROOT}/vesk/*.cpp" "${ROOT}/vesk/*.hpp" "${ROOT}/examples/*.cpp")
set(faults)
foreach(source IN LISTS sources)
  if(source MATCHES "^vesk/platform/" OR source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines
       REGEX "^[ \t]*#[ \t]*(if|elif|ifdef|ifndef)[^\n]*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|__MINGW|_MSC_VER)")
  foreach(line IN LISTS lines)
    list(APPEND faults "${source}: ${line}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A test of the system outside vesk/platform/ (put the difference behind a "
          "vesk/platform/ header, or name the file and its reason in docs/platform.md and "
          "tests/include_rules/CMakeLists.txt):\n  ${text}")
endif()
message(STATUS "Tests of the system only in vesk/platform/ and ${ALLOWED}")
