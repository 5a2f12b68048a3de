# Tests of the built-in trust store. The chain tests also use the certificates of the original
# list that no package carries, from REELPOST_TRUST_FETCHED_DIR when it is there.
add_executable(http_trust_tests
    ${CMAKE_CURRENT_LIST_DIR}/trust_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_chain_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_handshake_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_test_pki.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_test_tls.cpp)
target_link_libraries(http_trust_tests PRIVATE vesk_trust GTest::gtest_main)
target_compile_definitions(http_trust_tests PRIVATE
    TRUST_MANIFEST="${PROJECT_SOURCE_DIR}/tools/trust-store/manifest.tsv"
    TRUST_FETCHED_DIR="${REELPOST_TRUST_FETCHED_DIR}")
gtest_discover_tests(http_trust_tests)

# The generator, run offline over packages the test makes itself; a host program, tested by the
# host's own build.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME trust_generator
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/trust_generator_test.py)
endif()
