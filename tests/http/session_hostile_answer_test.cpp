// Answers a sound client does not take at their word, from raw misbehaving services on loopback
// (servers/hostile_peer.py): a chunked body's trailer is shown with the answer but decides
// nothing and sets no cookie; an answer that cannot be read as HTTP is the peer's fault, told
// apart from a request the session refuses before sending it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/hostile_peer.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"
#include "vesk/url/url.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;
namespace transfer_code = vesk::http::transfer_code;

TEST(SessionHostileAnswerTest, ATrailerIsShownButDecidesNothingAndSetsNoCookie) {
    const vesk::test::hostile_peer service("trailers");
    for (const char* status : {"308", "413", "200"}) {
        auto s = vesk::test::test_session();
        headers none;
        const std::string url = service.url("", std::string("/up?status=") + status);
        const auto result = s.get(url, none);
        ASSERT_EQ(result.code, 0) << status << ": " << session::error_text(result.code);
        EXPECT_EQ(std::to_string(s.response_code()), status);
        EXPECT_EQ(result.body, "body.") << status;
        const headers& final_headers = s.final_response_headers();
        for (const char* name : {"Range", "Retry-After", "Content-Type", "Set-Cookie"}) {
            EXPECT_FALSE(final_headers.contains(name)) << status << ": " << name;
        }
        EXPECT_EQ(final_headers.get("Transfer-Encoding"), "chunked") << status;
        // Shown with the answer in a report.
        EXPECT_EQ(s.response_headers().get("Range"), "bytes=0-524287") << status;
        EXPECT_EQ(s.cookies().cookie_header(vesk::url(url)), "") << status;
    }
}

TEST(SessionHostileAnswerTest, AnAnswerThatCannotBeReadIsThePeersFault) {
    for (const char* mode : {"long-header", "http09", "status-2040"}) {
        const vesk::test::hostile_peer service(mode);
        auto s = vesk::test::test_session();
        headers none;
        const auto result = s.post(service.url("", "/up"), "a=1", none);
        EXPECT_EQ(result.code, transfer_code::unreadable_answer)
            << mode << ": " << session::error_text(result.code);
        EXPECT_FALSE(transfer_code::is_unusable_request(result.code)) << mode;
        EXPECT_EQ(service.requests(), 1U) << mode;
    }
    // Refused before anything is sent: those keep their codes, which say so.
    auto s = vesk::test::test_session();
    headers none;
    EXPECT_EQ(s.get("ftp://127.0.0.1:1/", none).code, transfer_code::unsupported_protocol);
    EXPECT_EQ(s.get("http://[::1/", none).code, transfer_code::malformed_url);
}

}  // namespace
