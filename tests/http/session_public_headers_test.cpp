// The public headers of the HTTP client need no libcurl: a caller that compares result codes
// uses the named ones, and libcurl's own header reaches only what includes it itself.
#include "vesk/http/auth.hpp"
#include "vesk/http/cookie.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/http/form.hpp"
#include "vesk/http/headers.hpp"
#include "vesk/http/ip_version.hpp"
#include "vesk/http/request_kind.hpp"
#include "vesk/http/session.hpp"
#include "vesk/http/trace.hpp"
#include "vesk/http/transfer_result.hpp"

#if defined(CURLINC_CURL_H) || defined(__CURL_CURL_H)
#error "a public header of vesk/http includes <curl/curl.h>"
#endif

#include <gtest/gtest.h>

namespace {

TEST(SessionPublicHeadersTest, NamedResultCodesNeedNoLibcurl) {
    EXPECT_STREQ(vesk::http::session::error_text(vesk::http::transfer_code::read_error),
                 "Failed to open/read local data from file/application");
    EXPECT_STREQ(vesk::http::session::error_text(vesk::http::transfer_code::no_handle),
                 "Connection Busy");
}

}  // namespace
