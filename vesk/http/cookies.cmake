# vesk_cookie: the cookie record, the Set-Cookie parser, the jar and the cookie file.
add_library(vesk_cookie STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cookie.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_split.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_public_suffix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_jar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_parse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cookie_file.cpp)
target_include_directories(vesk_cookie PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vesk_cookie PUBLIC vesk_url vesk_date vesk_text vesk_platform PkgConfig::PSL)
