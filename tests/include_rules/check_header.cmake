# Compiles one public header alone and walks the tree of headers it pulls in, as the compiler
# lists it: a detail/ header may be included only from its own folder, and no vesk header may
# include a third-party header its library hides (SQLite, libcurl, OpenSSL) or a header of the
# operating system's own interface (Win32's, or POSIX's beyond the C library: <unistd.h>,
# <fcntl.h>, <sys/...>, ...), which only vesk/platform's sources use.
#
#   cmake -DCOMPILER=c++ -DROOT=dir -DHEADER=vesk/lib/name.hpp [-DFLAGS=a|b] [-DINCLUDES=d|e]
#         [-DOUTPUT=stamp] -P check_header.cmake
#
# FLAGS and INCLUDES are separated by '|'. With OUTPUT the compiler also writes OUTPUT.d (for the
# build to know when to check again) and OUTPUT is touched when the header passes.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" flags "${FLAGS}")
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-isystem")
cmake_path(SET root NORMALIZE "${ROOT}/")

# Header file names of the hidden libraries and of the system interfaces, matched at the end of
# the included path. Only a vesk header's own includes are matched: the standard library's
# headers may pull in what they like.
set(hidden_patterns
    "/sqlite3(ext)?\\.h$"
    "/curl/[^/]+\\.h$"
    "/openssl/[^/]+\\.h$"
    "/(windows|winsock2|ws2tcpip|winbase|windef|winhttp|io)\\.h$"
    "/(unistd|fcntl|termios|poll|pthread|dlfcn|pty|histedit|dirent|pwd|grp)\\.h$"
    "/(sys|arpa|netinet)/[^/]+\\.h$")

if(OUTPUT)
  set(unit "${OUTPUT}.cpp")
  set(dependencies -MD -MF "${OUTPUT}.d" -MT "${OUTPUT}")
else()
  string(MAKE_C_IDENTIFIER "${HEADER}" name)
  set(unit "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  set(dependencies)
endif()
file(WRITE "${unit}" "#include \"${HEADER}\"\n")

execute_process(
  COMMAND ${COMPILER} ${flags} -std=c++20 -fsyntax-only -H ${dependencies} "-I${root}"
          ${includes} "${unit}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE listing)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile on its own:\n${output}${listing}")
endif()

# The folder of a path under root/vesk ("sql"), and whether it is a detail/ header; empty for
# headers outside the tree.
function(vesk_folder path folder_var detail_var)
  set(${folder_var} "" PARENT_SCOPE)
  set(${detail_var} FALSE PARENT_SCOPE)
  string(FIND "${path}" "${root}vesk/" at)
  if(NOT at EQUAL 0)
    return()
  endif()
  string(LENGTH "${root}vesk/" skip)
  string(SUBSTRING "${path}" ${skip} -1 inside)
  string(REGEX MATCH "^[^/]+" folder "${inside}")
  set(${folder_var} "${folder}" PARENT_SCOPE)
  if(inside MATCHES "^[^/]+/detail/")
    set(${detail_var} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Each line of -H is one include: as many dots as its depth, a space, the path. The includer of
# a header at depth n is the last one listed at depth n - 1; depth 0 is the unit itself.
set(faults)
set(stack_0 "${unit}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(\\.+) (.+)$")
    continue()
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" depth)
  cmake_path(SET path NORMALIZE "${CMAKE_MATCH_2}")
  set(stack_${depth} "${path}")
  math(EXPR up "${depth} - 1")
  set(includer "${stack_${up}}")

  vesk_folder("${includer}" includer_folder includer_detail)
  if(includer_folder STREQUAL "")
    continue()
  endif()
  string(REPLACE "${root}" "" shown_includer "${includer}")
  vesk_folder("${path}" folder detail)
  if(detail AND NOT folder STREQUAL includer_folder)
    string(REPLACE "${root}" "" shown "${path}")
    list(APPEND faults "${shown_includer} includes ${shown}, a private header of vesk/${folder}")
  endif()
  foreach(pattern IN LISTS hidden_patterns)
    if(path MATCHES "${pattern}")
      list(APPEND faults "${shown_includer} includes ${path}, which its library keeps to itself")
    endif()
  endforeach()
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${HEADER} breaks the include rules:\n  ${text}")
endif()
if(OUTPUT)
  file(TOUCH "${OUTPUT}")
endif()
