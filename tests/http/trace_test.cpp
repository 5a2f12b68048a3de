#include "vesk/http/trace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::redact_credentials;

TEST(Trace, CredentialsAreRedactedAndTheSchemeStays) {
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

TEST(Trace, AVerboseSessionShowsTheExchangeButNoPassword) {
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
