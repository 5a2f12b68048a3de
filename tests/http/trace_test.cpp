#include "vesk/http/trace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::redact_credentials;

TEST(TraceTest, CredentialsAreRedactedAndTheSchemeStays) {
    struct example {
        std::string block;
        std::string redacted;
    };
    const example examples[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dTpw\r\n\r\n",
         "GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic [redacted]\r\n\r\n"},
        {"authorization:   Digest username=\"u\", response=\"abc\"\r\n",
         "authorization:   Digest [redacted]\r\n"},
        {"Proxy-Authorization: Basic eDp5\r\nAccept: */*\r\n",
         "Proxy-Authorization: Basic [redacted]\r\nAccept: */*\r\n"},
        {"Authorization: token\r\n", "Authorization: token [redacted]\r\n"},
        {"Authorization: Bearer abc", "Authorization: Bearer [redacted]"},
        // Other headers, even ones that mention the word, pass unchanged.
        {"X-Authorization-Hint: Basic\r\nWWW-Authenticate: Basic realm=x\r\n",
         "X-Authorization-Hint: Basic\r\nWWW-Authenticate: Basic realm=x\r\n"},
        {"", ""},
    };
    for (const auto& e : examples) {
        EXPECT_EQ(redact_credentials(e.block), e.redacted) << e.block;
    }
}

// libcurl may hand a request header block over in two pieces cut anywhere, even inside the
// header name or the credentials: the lines shown must be those of the whole block, redacted.
TEST(TraceTest, ABlockCutAnywhereShowsNoPartOfTheCredentials) {
    const std::string block =
        "PUT /x HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\nAccept: "
        "*/*\r\n\r\n";
    const std::string whole = redact_credentials(block);
    for (std::size_t cut = 0; cut <= block.size(); ++cut) {
        vesk::http::request_trace trace;
        std::string shown = trace.complete_lines(std::string_view(block).substr(0, cut));
        shown += trace.complete_lines(std::string_view(block).substr(cut));
        EXPECT_EQ(shown, whole) << "cut at " << cut;
    }
}

TEST(TraceTest, ACutOffLineIsForgottenByClear) {
    vesk::http::request_trace trace;
    EXPECT_EQ(trace.complete_lines("Authorization: Basic dX"), "");
    trace.clear();
    EXPECT_EQ(trace.complete_lines("NlcjpzZWNyZXQ=\r\nGET / HTTP/1.1\r\n"),
              "NlcjpzZWNyZXQ=\r\n"
              "GET / HTTP/1.1\r\n");
}

TEST(TraceTest, AVerboseSessionShowsTheExchangeButNoPassword) {
    const auto& py = vesk::test::python();
    vesk::http::session s("vesk-test/1", "", true, false, true);
    s.set_credentials(vesk::http::auth::basic, "user", "secret");
    vesk::http::headers none;
    ::testing::internal::CaptureStderr();
    const auto result = s.get(py.url("/echo/traced"), none);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result.code, 0);
    EXPECT_NE(trace.find("> GET /echo/traced HTTP/1.1\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< HTTP/1.1 200"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Authorization: Basic [redacted]"), std::string::npos) << trace;
    // base64 of "user:secret"
    EXPECT_EQ(trace.find("dXNlcjpzZWNyZXQ="), std::string::npos) << trace;
    // The request itself still carried the credentials.
    EXPECT_EQ(vesk::test::parse_echo(result.body).header("Authorization"),
              "Basic dXNlcjpzZWNyZXQ=");
}

}  // namespace
