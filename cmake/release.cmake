# What makes the programs the same bytes from any checkout, at any path and time: the paths of
# the checkout and of the build tree never reach the output (__FILE__, source locations, debug
# information), and a Windows program carries no link time. scripts/package packs the stripped
# programs with the last commit's time.
add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
