# How every vesk library is built, installed and found: vesk_library(target NAME ...) after its
# add_library, vesk_install_package() once all are defined.
#
#   vesk_library(vesk_sql NAME sql [REQUIRES pc-names...] [REQUIRES_PRIVATE pc-names...]
#                [LIBS_PRIVATE flags...] [HEADERS_FROM folder] [EXTRA_HEADERS files...])
#
# NAME is the exported name (vesk::sql) and the pkg-config file's (vesk-sql.pc); REQUIRES and
# REQUIRES_PRIVATE are that file's pkg-config requirements, LIBS_PRIVATE what a static link adds.
# The headers of the library's folder (HEADERS_FROM, default the current one) are installed
# under include/vesk/<folder>/ with the detail/ headers they include.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VESK_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vesk)
set(VESK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Users of a vesk target in this tree see only vesk/: build/include/vesk is the source folder.
set(VESK_BUILD_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${VESK_BUILD_INCLUDE_DIR})
if(NOT EXISTS ${VESK_BUILD_INCLUDE_DIR}/vesk)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/vesk ${VESK_BUILD_INCLUDE_DIR}/vesk SYMBOLIC)
endif()

# The detail/ headers that `headers` include, directly or through each other.
function(vesk_included_details folder headers out_var)
  set(found)
  set(pending ${headers})
  while(pending)
    list(POP_FRONT pending header)
    file(STRINGS ${header} lines REGEX "^#include \"vesk/${folder}/detail/[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"vesk/(.+)\".*" "\\1" relative "${line}")
      set(path ${PROJECT_SOURCE_DIR}/vesk/${relative})
      if(NOT path IN_LIST found)
        list(APPEND found ${path})
        list(APPEND pending ${path})
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

function(vesk_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;HEADERS_FROM"
                        "REQUIRES;REQUIRES_PRIVATE;LIBS_PRIVATE;EXTRA_HEADERS")
  add_library(vesk::${arg_NAME} ALIAS ${target})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${VESK_BUILD_INCLUDE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${target} PROPERTIES
      EXPORT_NAME ${arg_NAME}
      VERSION ${VESK_VERSION}
      SOVERSION ${VESK_SOVERSION})
  if(NOT WIN32)
    # A shared library finds the vesk libraries it needs beside itself, wherever the prefix is.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  install(TARGETS ${target} EXPORT vesk-${arg_NAME}-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(EXPORT vesk-${arg_NAME}-targets NAMESPACE vesk:: DESTINATION ${VESK_CONFIG_DIR})

  set(folder_dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_HEADERS_FROM)
    set(folder_dir ${PROJECT_SOURCE_DIR}/vesk/${arg_HEADERS_FROM})
  endif()
  get_filename_component(folder ${folder_dir} NAME)
  get_property(done GLOBAL PROPERTY vesk_headers_of_${folder})
  if(NOT done)
    set_property(GLOBAL PROPERTY vesk_headers_of_${folder} TRUE)
    file(GLOB headers ${folder_dir}/*.hpp)
    get_property(moved GLOBAL PROPERTY vesk_moved_headers)
    if(moved)
      list(REMOVE_ITEM headers ${moved})
    endif()
    vesk_included_details(${folder} "${headers}" details)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesk/${folder})
    if(details)
      install(FILES ${details} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesk/${folder}/detail)
    endif()
  endif()
  foreach(header IN LISTS arg_EXTRA_HEADERS)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(destination ${relative} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${destination})
  endforeach()

  # pkg-config finds the prefix from the file's own place, so the installed tree can move.
  set(up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  string(REGEX REPLACE "[^/]+" ".." up "${up}")
  list(JOIN arg_REQUIRES " " requires)
  list(JOIN arg_REQUIRES_PRIVATE " " requires_private)
  list(JOIN arg_LIBS_PRIVATE " " libs_private)
  set(pc ${CMAKE_BINARY_DIR}/pkgconfig/vesk-${arg_NAME}.pc)
  file(GENERATE OUTPUT ${pc} CONTENT "prefix=\${pcfiledir}/${up}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: vesk-${arg_NAME}
Description: vesk's ${arg_NAME} library
Version: ${VESK_VERSION}
Requires: ${requires}
Requires.private: ${requires_private}
Cflags: -I\${includedir}
Libs: -L\${libdir} -l$<TARGET_FILE_BASE_NAME:${target}>
Libs.private: ${libs_private}
")
  install(FILES ${pc} DESTINATION ${VESK_PKGCONFIG_DIR})
  set_property(GLOBAL APPEND PROPERTY vesk_exported_names ${arg_NAME})
endfunction()

# The package configuration and its version file, for the libraries this tree built.
function(vesk_install_package)
  get_property(VESK_EXPORTED_NAMES GLOBAL PROPERTY vesk_exported_names)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vesk-config.cmake.in
                 ${CMAKE_BINARY_DIR}/vesk-config.cmake @ONLY)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/vesk-config-version.cmake
                                   VERSION ${VESK_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/vesk-config.cmake
                ${CMAKE_BINARY_DIR}/vesk-config-version.cmake
                ${PROJECT_SOURCE_DIR}/cmake/FindLibEdit.cmake
          DESTINATION ${VESK_CONFIG_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/vesk/export.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vesk)
endfunction()
