#include "vesk/http/trace.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::redact_credentials;

TEST(TraceTest, CredentialsAreRedactedAndTheRestStays) {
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
        // The user information of a URL, wherever the URL stands in a line.
        {"Issue another request to this URL: 'http://user:secret@h:8080/x?a=b@c'\n",
         "Issue another request to this URL: 'http://[redacted]@h:8080/x?a=b@c'\n"},
        {"Connected to https://u:p@w@h/ and ftp://only@h2\n",
         "Connected to https://[redacted]@h/ and ftp://[redacted]@h2\n"},
        {"http://h/path@x http://h2?q=u:p@h3", "http://h/path@x http://h2?q=u:p@h3"},
        {"", ""},
    };
    for (const auto& e : examples) {
        EXPECT_EQ(redact_credentials(e.block), e.redacted) << e.block;
    }
}

// libcurl may hand a request header block over in two pieces cut anywhere, even inside the
// header name or the credentials: the lines shown must be those of the whole block, redacted.
TEST(TraceTest, ABlockCutAnywhereShowsNoPartOfTheCredentials) {
    using vesk::http::trace_kind;
    const std::string block =
        "PUT /x HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\nAccept: "
        "*/*\r\n\r\n";
    const std::string whole = redact_credentials(block);
    for (std::size_t cut = 0; cut <= block.size(); ++cut) {
        vesk::http::transfer_trace trace;
        std::string shown =
            trace.complete_lines(trace_kind::header_out, std::string_view(block).substr(0, cut));
        shown += trace.complete_lines(trace_kind::header_out, std::string_view(block).substr(cut));
        // One prefix for each piece that completed lines, as libcurl writes its own trace.
        std::string expected = whole;
        const std::size_t first_line_end = block.find('\n');
        if (cut > first_line_end && cut < block.size()) {
            const std::size_t complete = block.rfind('\n', cut - 1) + 1;
            expected.insert(redact_credentials(block.substr(0, complete)).size(), "> ");
        }
        EXPECT_EQ(shown, "> " + expected) << "cut at " << cut;
    }
}

TEST(TraceTest, ACutOffLineIsForgottenByClear) {
    using vesk::http::trace_kind;
    vesk::http::transfer_trace trace;
    EXPECT_EQ(trace.complete_lines(trace_kind::header_out, "Authorization: Basic dX"), "");
    trace.clear();
    EXPECT_EQ(trace.complete_lines(trace_kind::header_out, "NlcjpzZWNyZXQ=\r\nGET / HTTP/1.1\r\n"),
              "> NlcjpzZWNyZXQ=\r\n"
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

// libcurl names the URL, credentials and all, when it repeats a request to answer a challenge.
TEST(TraceTest, ARepeatedRequestShowsNoPasswordOfItsUrl) {
    const auto& py = vesk::test::python();
    vesk::http::session s("vesk-test/1", "", true, false, true);
    s.set_credentials(vesk::http::auth::digest, "user", "secret");
    vesk::http::headers none;
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(py.port) +
                            "/digest?user=user&password=secret";
    ::testing::internal::CaptureStderr();
    const auto result = s.get(url, none);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_NE(trace.find("http://[redacted]@127.0.0.1"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("user:secret"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Authorization: Digest [redacted]"), std::string::npos) << trace;
}

// The header arrives as the bytes ESC ] 0 ; owned BEL and a lone 0x9b (a C1 control to a
// terminal that reads single bytes).
TEST(TraceTest, ControlBytesFromTheServerAreShownNotActedOn) {
    vesk::http::session s("vesk-test/1", "", true, false, true);
    vesk::http::headers none;
    ::testing::internal::CaptureStderr();
    const auto result =
        s.get(vesk::test::python().url("/respond?header1=X-Title:%1B]0;owned%07%C2%9B2J"), none);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result.code, 0);
    EXPECT_NE(trace.find("< X-Title: \\x1b]0;owned\\x07\\x9b2J\r\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find('\x1b'), std::string::npos);
}

}  // namespace
