# Finds the BSD line editor library (libedit) through its pkg-config file and provides the
# imported target LibEdit::LibEdit.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(PC_LIBEDIT QUIET libedit)
endif()
find_path(LibEdit_INCLUDE_DIR histedit.h HINTS ${PC_LIBEDIT_INCLUDE_DIRS})
find_library(LibEdit_LIBRARY NAMES edit HINTS ${PC_LIBEDIT_LIBRARY_DIRS})
set(LibEdit_VERSION ${PC_LIBEDIT_VERSION})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibEdit
    REQUIRED_VARS LibEdit_LIBRARY LibEdit_INCLUDE_DIR
    VERSION_VAR LibEdit_VERSION)

if(LibEdit_FOUND AND NOT TARGET LibEdit::LibEdit)
  add_library(LibEdit::LibEdit UNKNOWN IMPORTED)
  set_target_properties(LibEdit::LibEdit PROPERTIES
      IMPORTED_LOCATION "${LibEdit_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${LibEdit_INCLUDE_DIR}")
endif()
mark_as_advanced(LibEdit_INCLUDE_DIR LibEdit_LIBRARY)
