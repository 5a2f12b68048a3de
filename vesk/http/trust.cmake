# The built-in trust store: the generated certificate table (tools/trust-store/generate.py) and
# the loader that libcurl's TLS-context callback runs.
add_library(vesk_trust
    ${CMAKE_CURRENT_LIST_DIR}/trust_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_store_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_store_added.cpp)
vesk_library(vesk_trust NAME trust REQUIRES openssl libcurl)
target_link_libraries(vesk_trust PUBLIC OpenSSL::SSL OpenSSL::Crypto CURL::libcurl)

# A test build's one extra root: the tests' CA, made in the build tree at configure time and
# compiled into vesk_test_trust_anchor, whose added_trust_anchors comes ahead of the library's
# empty one in the program that links it (reelpost_test_anchor). Nothing else links it.
if(REELPOST_TEST_TRUST_ANCHOR)
  if(NOT REELPOST_TESTS_WANTED)
    message(FATAL_ERROR "REELPOST_TEST_TRUST_ANCHOR is for test builds (REELPOST_BUILD_TESTS)")
  endif()
  set(REELPOST_TEST_CA_DIR ${CMAKE_BINARY_DIR}/test-ca CACHE INTERNAL "The tests' CA")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/test_ca.py
            ${REELPOST_TEST_CA_DIR}
    RESULT_VARIABLE made
    ERROR_VARIABLE why)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "the tests' CA could not be made: ${why}")
  endif()
  file(READ ${REELPOST_TEST_CA_DIR}/ca.der anchor_hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," TEST_ANCHOR_BYTES "${anchor_hex}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/trust_store_test_anchor.cpp.in
                 ${REELPOST_TEST_CA_DIR}/trust_store_test_anchor.cpp @ONLY)
  add_library(vesk_test_trust_anchor OBJECT ${REELPOST_TEST_CA_DIR}/trust_store_test_anchor.cpp)
  target_link_libraries(vesk_test_trust_anchor PUBLIC vesk_trust)
endif()
