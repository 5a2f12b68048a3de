# vesk_cookie: the cookie record, the Set-Cookie parser, the jar and the cookie file.
add_library(vesk_cookie
    ${CMAKE_CURRENT_LIST_DIR}/cookie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_split.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_public_suffix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_jar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_parse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_file.cpp)
vesk_library(vesk_cookie NAME cookie
    REQUIRES vesk-url vesk-date vesk-text vesk-platform libpsl)
target_link_libraries(vesk_cookie PUBLIC vesk_url vesk_date vesk_text vesk_platform PkgConfig::PSL)
