# The built-in trust store: the generated certificate table (tools/trust-store/generate.py) and
# the loader that libcurl's TLS-context callback runs.
add_library(vesk_trust STATIC
    ${CMAKE_CURRENT_LIST_DIR}/trust_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trust_store_data.cpp)
target_include_directories(vesk_trust PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vesk_trust PUBLIC OpenSSL::SSL OpenSSL::Crypto CURL::libcurl)
