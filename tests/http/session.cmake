# Tests of the HTTP session, its headers and form output, against real servers on loopback:
# Debian's nginx and the project's Python test server, both started by the test fixture.
add_executable(http_session_tests
    ${CMAKE_CURRENT_LIST_DIR}/test_servers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/headers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_redirect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_download_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_auth_cookie_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_body_limit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_upload_source_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_public_headers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_tls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_timeout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_proxy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_hostile_answer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp)
target_link_libraries(http_session_tests PRIVATE vesk_http vesk_test_support GTest::gtest_main)
target_compile_definitions(http_session_tests PRIVATE
    VESK_TEST_PYTHON="${Python3_EXECUTABLE}"
    VESK_TEST_SERVERS_DIR="${CMAKE_CURRENT_LIST_DIR}/servers")
gtest_discover_tests(http_session_tests)
