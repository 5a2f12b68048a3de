# Tests of the cookie engine: model, Set-Cookie parsing, jar and cookie file.
add_executable(http_cookie_tests
    ${CMAKE_CURRENT_LIST_DIR}/cookie_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_parse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_jar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_file_test.cpp)
target_link_libraries(http_cookie_tests PRIVATE vesk_cookie GTest::gtest_main)
gtest_discover_tests(http_cookie_tests)
