# Fails when a shared vesk library hides a function or object that its static form defines in
# the public namespaces: a declaration in a public header that lacks VESK_API, which a program
# linked with the shared library cannot reach. Names in a detail namespace, in an anonymous one,
# inline functions (weak symbols, which every user compiles itself) and the names listed in
# KEPT (one demangled name a line, '#' starts a comment) stay inside.
#
#   cmake -DNM=nm -DLIBRARIES=name=static.a|... -DSHARED=dir -DKEPT=file -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${KEPT}" kept REGEX "^[^#]")
string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(faults)
foreach(entry IN LISTS libraries)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" archive "${entry}")
  execute_process(COMMAND ${NM} -C -g --defined-only "${archive}" OUTPUT_VARIABLE defined
                  RESULT_VARIABLE result)
  execute_process(COMMAND ${NM} -C -D --defined-only "${SHARED}/libvesk_${name}.so"
                  OUTPUT_VARIABLE exported RESULT_VARIABLE result_shared)
  if(NOT result EQUAL 0 OR NOT result_shared EQUAL 0)
    message(FATAL_ERROR "nm could not read ${archive} or libvesk_${name}.so in ${SHARED}")
  endif()
  string(REPLACE "\n" ";" exported "${exported}")
  set(exported_names)
  foreach(line IN LISTS exported)
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.*)$")
      list(APPEND exported_names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE "\n" ";" defined "${defined}")
  foreach(line IN LISTS defined)
    if(NOT line MATCHES "^[0-9a-f]+ [TDRB] (vesk::.*)$")
      continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol MATCHES "::detail::|\\(anonymous namespace\\)|::vesk_private::" OR
       symbol IN_LIST kept OR symbol IN_LIST exported_names)
      continue()
    endif()
    list(APPEND faults "libvesk_${name}.so hides ${symbol}")
  endforeach()
endforeach()
if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "What the public headers declare is not all exported; mark it VESK_API "
          "(vesk/export.hpp), or move it into a detail namespace:\n  ${text}")
endif()
message(STATUS "every public name the libraries define is exported")
