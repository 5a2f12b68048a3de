# The HTTP session with its headers, request operations and form output.
add_library(vesk_http
    ${CMAKE_CURRENT_LIST_DIR}/form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/headers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/libcurl_url.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_proxy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_requests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
vesk_library(vesk_http NAME http
    REQUIRES vesk-cookie vesk-trust vesk-url vesk-text vesk-platform libcurl)
target_link_libraries(vesk_http PUBLIC
    vesk_cookie vesk_trust vesk_url vesk_text vesk_platform CURL::libcurl)
