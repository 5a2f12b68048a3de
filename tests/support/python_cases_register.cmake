# Run by CTest when it starts, through the include file add_python_cases writes: lists the script's
# cases and registers one entry each. A script that cannot be listed stops CTest with its error,
# rather than passing with no cases.
cmake_policy(PUSH)
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND "${case_python}" "${case_lister}" "${case_script}"
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listed STREQUAL "")
  message(FATAL_ERROR "cannot list the cases of ${case_script}:\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "Class.method<TAB>label,label<TAB>lock,lock"
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 case)
  list(GET parts 1 fields)
  list(GET parts 2 locks)
  string(REPLACE "," ";" fields "${fields}")
  string(REPLACE "," ";" locks "${locks}")
  set(name "${case_prefix}/${case}")
  set(labels ${case_labels} ${fields})
  add_test("${name}" "${case_python}" "${case_script}" ${case_args} "${case}")
  set_tests_properties("${name}" PROPERTIES
      TIMEOUT "${case_timeout}" LABELS "${labels}" WORKING_DIRECTORY "${case_directory}")
  if(locks)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endforeach()
cmake_policy(POP)
