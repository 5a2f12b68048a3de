# Drives one step of the consumer tests, each in a fresh folder:
#
#   cmake -DSTEP=library -DSOURCE=tree -DBINARY=dir -DPREFIX=dir [-DARGS=a|b] -P consumer.cmake
#       configures, builds and installs vesk from the tree into PREFIX
#   cmake -DSTEP=cmake -DSOURCE=project -DBINARY=dir -DPREFIX=dir -DPROGRAM=name
#         [-DARGS=a|b] [-DEMULATOR=wine] -P consumer.cmake
#       configures the project against the vesk installed in PREFIX, builds it and runs PROGRAM
#   cmake -DSTEP=pkg-config -DSOURCE=project -DBINARY=dir -DPREFIX=dir -DCXX=c++
#         -DMODULES=a|b [-DSTATIC=ON] [-DARGS=flags] -P consumer.cmake
#       compiles the project's main.cpp with what pkg-config says of PREFIX's files, and runs it
#
# ARGS are separated by '|'. A program passes when it exits 0.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: done\n${output}")
endfunction()

# A build on a 2-core machine takes both cores; more only slow the tests running beside it.
set(jobs 2)

if(STEP STREQUAL "library")
  run("configuring vesk" ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}"
      -DCMAKE_INSTALL_PREFIX=${PREFIX} ${args})
  run("building vesk" ${CMAKE_COMMAND} --build "${BINARY}" --parallel ${jobs})
  file(REMOVE_RECURSE "${PREFIX}")
  run("installing vesk" ${CMAKE_COMMAND} --install "${BINARY}")
elseif(STEP STREQUAL "cmake")
  run("configuring the consumer" ${CMAKE_COMMAND} -S "${SOURCE}" -B "${BINARY}"
      -Dvesk_DIR=${PREFIX}/lib/cmake/vesk ${args})
  run("building the consumer" ${CMAKE_COMMAND} --build "${BINARY}" --parallel ${jobs})
  set(program "${BINARY}/${PROGRAM}")
  if(EMULATOR)
    set(program "${program}.exe")
  endif()
  run("running ${PROGRAM}" ${EMULATOR} "${program}")
elseif(STEP STREQUAL "pkg-config")
  string(REPLACE "|" ";" modules "${MODULES}")
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
  set(static)
  if(STATIC)
    set(static --static)
  endif()
  execute_process(COMMAND pkg-config --cflags --libs ${static} ${modules}
                  RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE why
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know ${modules}:\n${why}")
  endif()
  message(STATUS "pkg-config: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("compiling with pkg-config's flags" ${CXX} -std=c++20 "${SOURCE}/main.cpp" -o
      "${BINARY}/consumer" ${flags} ${args})
  run("running the consumer" "${BINARY}/consumer")
else()
  message(FATAL_ERROR "STEP is library, cmake or pkg-config")
endif()
