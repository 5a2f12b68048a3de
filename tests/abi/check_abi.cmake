# Compares the ABI of every shared vesk library installed in PREFIX with its baseline in
# BASELINE (libvesk_<name>.abi, written by abidw), and fails on a change that breaks a program
# built against the baseline: a symbol removed or a type changed in what the library exports.
# An addition passes, and is named so the baseline can take it in.
#
#   cmake -DPREFIX=dir -DBASELINE=dir -DWORK=dir [-DUPDATE=ON [-DFORCE=ON]] -P check_abi.cmake
#
# UPDATE writes the baselines instead (scripts/abi-baseline): new ones, those of a moved SONAME, and
# those whose library only grew. It keeps a baseline that its library broke under the same SONAME
# (an incompatible change needs VESK_SOVERSION moved on first) unless FORCE is set, for the day a
# new compiler or standard library changes what abidw writes.
cmake_minimum_required(VERSION 3.25)

find_program(ABIDW abidw REQUIRED)
find_program(ABIDIFF abidiff REQUIRED)
# Only the interface: no paths or source lines, and no types the installed headers do not name.
set(abidw_options --no-corpus-path --no-show-locs --headers-dir ${PREFIX}/include
    --drop-private-types --drop-undefined-syms --type-id-style hash)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB libraries "${PREFIX}/lib/libvesk_*.so")
if(NOT libraries)
  message(FATAL_ERROR "no shared vesk library in ${PREFIX}/lib")
endif()
file(GLOB baselines RELATIVE "${BASELINE}" "${BASELINE}/libvesk_*.abi")

function(soname_of file out_var)
  file(STRINGS "${file}" first LIMIT_COUNT 1)
  string(REGEX MATCH "soname='([^']*)'" found "${first}")
  set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(faults)
foreach(library IN LISTS libraries)
  get_filename_component(name "${library}" NAME_WE)
  set(current "${WORK}/${name}.abi")
  execute_process(COMMAND ${ABIDW} ${abidw_options} --out-file "${current}" "${library}"
                  RESULT_VARIABLE result ERROR_VARIABLE why)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "abidw could not read ${library}:\n${why}")
  endif()
  list(REMOVE_ITEM baselines "${name}.abi")
  set(baseline "${BASELINE}/${name}.abi")
  if(NOT EXISTS "${baseline}")
    if(UPDATE)
      file(COPY_FILE "${current}" "${baseline}")
      message(STATUS "${name}: baseline written")
    else()
      list(APPEND faults "${name} has no baseline: write it with scripts/abi-baseline")
    endif()
    continue()
  endif()

  soname_of("${baseline}" old_soname)
  soname_of("${current}" new_soname)
  if(NOT old_soname STREQUAL new_soname)
    if(UPDATE)
      file(COPY_FILE "${current}" "${baseline}")
      message(STATUS "${name}: baseline written for ${new_soname} (was ${old_soname})")
    else()
      list(APPEND faults "${name}: the SONAME is ${new_soname}, the baseline's ${old_soname}: "
           "write the baseline of the new SONAME with scripts/abi-baseline")
    endif()
    continue()
  endif()

  # Without the additions, any report is a change a built program would notice.
  execute_process(COMMAND ${ABIDIFF} --no-added-syms "${baseline}" "${current}"
                  RESULT_VARIABLE breaking OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT breaking EQUAL 0)
    message("${name} (${new_soname}) against its baseline:\n${report}")
    if(UPDATE AND FORCE)
      file(COPY_FILE "${current}" "${baseline}")
      message(STATUS "${name}: baseline written over an incompatible change, as forced")
    elseif(UPDATE)
      list(APPEND faults "${name} changed incompatibly under the same SONAME ${new_soname}: "
           "its baseline is kept")
    else()
      list(APPEND faults "${name} (${new_soname}) changed incompatibly, as abidiff says above")
    endif()
    continue()
  endif()
  if(UPDATE)
    file(COPY_FILE "${current}" "${baseline}")
    message(STATUS "${name}: baseline written")
    continue()
  endif()
  execute_process(COMMAND ${ABIDIFF} "${baseline}" "${current}"
                  RESULT_VARIABLE added OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(added EQUAL 0)
    message(STATUS "${name}: the same as its baseline")
  else()
    message(STATUS "${name}: compatible additions; scripts/abi-baseline takes them in:\n${report}")
  endif()
endforeach()
foreach(gone IN LISTS baselines)
  if(NOT UPDATE)
    list(APPEND faults "${gone} has a baseline but no library: a removed library moves the SONAME")
  endif()
endforeach()

if(faults AND UPDATE)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}\nMove VESK_SOVERSION on (CMakeLists.txt) and write the baselines "
          "again; see docs/compatibility.md.")
elseif(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "The ABI differs from tests/abi:\n${text}\n"
          "An incompatible change needs VESK_SOVERSION moved on (CMakeLists.txt) and a new "
          "baseline (scripts/abi-baseline); see docs/compatibility.md.")
endif()
