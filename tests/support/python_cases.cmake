# add_python_cases(<prefix> <script> [TIMEOUT seconds] [LABELS label...] [ARGS arg...])
#
# Registers every case of a Python unittest script as its own CTest entry, <prefix>/<Class.method>,
# so that `ctest -R` runs one case and a failure names it. The cases are listed when CTest starts
# (as gtest_discover_tests does for GoogleTest binaries), so a case added to the script needs no new
# configure. Each entry runs `python3 <script> <args> <Class.method>` in the current binary folder;
# ARGS may hold generator expressions. A test class adds its own labels with `ctest_labels`, and a
# test method the resources it takes turns at with `ctest_resource_locks` (CTest's RESOURCE_LOCK).
set(_python_cases_dir ${CMAKE_CURRENT_LIST_DIR})

function(add_python_cases prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "LABELS;ARGS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${prefix}_cases.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(case_prefix [==[${prefix}]==])
set(case_python [==[${Python3_EXECUTABLE}]==])
set(case_lister [==[${_python_cases_dir}/list_python_cases.py]==])
set(case_script [==[${script}]==])
set(case_args [==[${arg_ARGS}]==])
set(case_timeout [==[${arg_TIMEOUT}]==])
set(case_labels [==[${arg_LABELS}]==])
set(case_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${_python_cases_dir}/python_cases_register.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
