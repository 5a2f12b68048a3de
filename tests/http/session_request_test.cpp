// What each request operation puts on the wire, checked against the bytes the echo server
// received, and the response side: status, headers, body.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/http/session_request_log.hpp"
#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;
using vesk::test::parse_echo;
using vesk::test::test_session;

using names = std::vector<std::string>;

TEST(SessionRequestTest, GetSendsOnlyTheStandardHeaders) {
    auto s = test_session();
    headers none;
    const auto result = s.get(vesk::test::python().url("/echo/get?x=1"), none);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 200);
    const auto echo = parse_echo(result.body);
    EXPECT_EQ(echo.request_line, "GET /echo/get?x=1 HTTP/1.1");
    EXPECT_EQ(echo.names(), (names{"Host", "User-Agent", "Accept"}));
    EXPECT_EQ(echo.header("User-Agent"), "vesk-test/1");
    EXPECT_EQ(echo.body, "");
}

TEST(SessionRequestTest, AnEmptyUserAgentSendsNone) {
    auto s = test_session("");
    headers none;
    const auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_FALSE(echo.has("User-Agent"));
}

TEST(SessionRequestTest, HeadSendsHeadAndReadsNoBody) {
    auto s = test_session();
    headers none;
    ASSERT_EQ(s.head(vesk::test::python().url("/echo/head"), none), 0);
    EXPECT_EQ(s.response_headers().get("X-Echo-Line"), "HEAD /echo/head HTTP/1.1");
    EXPECT_NE(s.response_headers().get("Content-Length"), "0");
    // The next request on the same connection is unaffected by the announced body.
    EXPECT_EQ(parse_echo(s.get(vesk::test::python().url("/echo/next"), none).body).request_line,
              "GET /echo/next HTTP/1.1");
}

TEST(SessionRequestTest, PostSendsTheFormBody) {
    auto s = test_session();
    headers none;
    const std::string data("a=1&b=x%20y\0z", 14);
    const auto echo = parse_echo(s.post(vesk::test::python().url("/echo"), data, none).body);
    EXPECT_EQ(echo.request_line, "POST /echo HTTP/1.1");
    EXPECT_EQ(echo.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(echo.header("Content-Length"), "14");
    EXPECT_EQ(echo.body, data);  // NUL bytes included
}

TEST(SessionRequestTest, RequestsWithoutABodySendNone) {
    const auto missing = (vesk::test::scratch_directory() / "missing.bin").string();
    struct example {
        std::string request_line;
        std::function<vesk::http::transfer_result(session&, const std::string&, headers&)> send;
    };
    const example examples[] = {
        // An empty text is no form: a plain GET, without Content-Type.
        {"GET /echo HTTP/1.1",
         [](session& s, const std::string& url, headers& h) { return s.post(url, "", h); }},
        {"DELETE /echo HTTP/1.1",
         [](session& s, const std::string& url, headers& h) { return s.remove(url, h); }},
        // A file that cannot be opened is no error: the PUT goes out without a body.
        {"PUT /echo HTTP/1.1", [&missing](session& s, const std::string& url,
                                          headers& h) { return s.put_file(url, missing, h); }},
    };
    for (const auto& e : examples) {
        auto s = test_session();
        headers none;
        const auto result = e.send(s, vesk::test::python().url("/echo"), none);
        ASSERT_EQ(result.code, 0) << e.request_line;
        const auto echo = parse_echo(result.body);
        EXPECT_EQ(echo.request_line, e.request_line);
        EXPECT_FALSE(echo.has("Content-Type")) << e.request_line;
        EXPECT_FALSE(echo.has("Content-Length")) << e.request_line;
        EXPECT_FALSE(echo.has("Transfer-Encoding")) << e.request_line;
        EXPECT_EQ(echo.body, "") << e.request_line;
    }
}

// A line break in a setting would end its header line and make the rest a header of its own.
TEST(SessionRequestTest, ASettingWithALineBreakIsRefusedAndNothingIsSent) {
    using vesk::http::auth;
    const std::string injected = "x\r\nX-Injected: 1";
    struct example {
        std::string name;
        std::function<void(session&, headers&)> set;
    };
    const example examples[] = {
        {"user agent", [&](session& s, headers&) { s.set_user_agent(injected); }},
        {"bare LF", [&](session& s, headers&) { s.set_user_agent("x\nX-Injected: 1"); }},
        {"bare CR", [&](session& s, headers&) { s.set_user_agent("x\rX-Injected: 1"); }},
        {"header value", [&](session&, headers& h) { h.set("X-Value", injected); }},
        {"header name", [&](session&, headers& h) { h.set(vesk::to_istring(injected), "1"); }},
        {"basic user",
         [&](session& s, headers&) { s.set_credentials(auth::basic, injected, "p"); }},
        {"basic password",
         [&](session& s, headers&) { s.set_credentials(auth::basic, "u", injected); }},
        // The digest user name is quoted inside the Authorization header of the second request.
        {"digest user",
         [&](session& s, headers&) { s.set_credentials(auth::digest, injected, "p"); }},
        {"NUL in a header",
         [&](session&, headers& h) { h.set("X-Value", std::string("a\0b", 3)); }},
    };
    for (const auto& e : examples) {
        const std::string tag = vesk::test::fresh_tag("line-break");
        auto s = test_session();
        headers h;
        e.set(s, h);
        const auto result =
            s.get(vesk::test::python().url("/digest?user=u&password=p&tag=" + tag), h);
        EXPECT_EQ(result.code, vesk::http::transfer_code::bad_setting) << e.name;
        EXPECT_EQ(vesk::test::logged_request_count(tag), 0U) << e.name;
    }
    // The same settings without the line break go out.
    auto s = test_session();
    s.set_credentials(auth::digest, "u", "p");
    headers none;
    EXPECT_EQ(s.get(vesk::test::python().url("/digest?user=u&password=p"), none).body,
              "authorized");
}

TEST(SessionRequestTest, TheCallersContentTypeWins) {
    auto s = test_session();
    headers h;
    h.set("Content-Type", "text/plain");
    const auto echo = parse_echo(s.post(vesk::test::python().url("/echo"), "text", h).body);
    EXPECT_EQ(echo.header("Content-Type"), "text/plain");
}

TEST(SessionRequestTest, PutSendsTheTextWithPut) {
    auto s = test_session();
    headers none;
    const auto echo = parse_echo(s.put(vesk::test::python().url("/echo"), "payload", none).body);
    EXPECT_EQ(echo.request_line, "PUT /echo HTTP/1.1");
    EXPECT_EQ(echo.header("Content-Length"), "7");
    EXPECT_EQ(echo.body, "payload");
}

TEST(SessionRequestTest, PutFileSendsTheWholeFile) {
    auto s = test_session();
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    const std::string content = vesk::test::pattern_bytes(0, 5000);
    vesk::test::write_file(file, content);
    headers none;
    const auto echo =
        parse_echo(s.put_file(vesk::test::python().url("/echo"), file.string(), none).body);
    EXPECT_EQ(echo.request_line, "PUT /echo HTTP/1.1");
    EXPECT_EQ(echo.header("Content-Length"), "5000");
    EXPECT_FALSE(echo.has("Content-Range"));
    EXPECT_EQ(echo.body, content);
}

TEST(SessionRequestTest, BodylessPutFilePassesTheCallersHeadersUnchanged) {
    auto s = test_session();
    headers h;
    h.set("Content-Length", "0");
    h.set("Content-Range", "bytes */1000");
    const auto echo = parse_echo(s.put_file(vesk::test::python().url("/echo"), "", h).body);
    EXPECT_EQ(echo.request_line, "PUT /echo HTTP/1.1");
    EXPECT_EQ(echo.header("Content-Length"), "0");
    EXPECT_EQ(echo.header("Content-Range"), "bytes */1000");
    EXPECT_FALSE(echo.has("Expect"));
    EXPECT_EQ(echo.body, "");
}

TEST(SessionRequestTest, PutFileFromAnOffsetSendsTheRestWithContentRange) {
    auto s = test_session();
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    vesk::test::write_file(file, vesk::test::pattern_bytes(0, 100000));
    // The echo of the upload is longer than the default body kept in memory.
    s.set_max_body_in_memory(1024 * 1024);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    s.set_upload_progress(
        [&seen](std::uint64_t total, std::uint64_t now) { seen.emplace_back(total, now); });
    headers h;
    h.set("X-File-Md5", "0123");
    const auto echo =
        parse_echo(s.put_file(vesk::test::python().url("/echo"), file.string(), 30000, h).body);
    EXPECT_EQ(echo.header("Content-Length"), "70000");
    EXPECT_EQ(echo.header("Content-Range"), "bytes 30000-99999/100000");
    EXPECT_EQ(echo.header("X-File-Md5"), "0123");
    EXPECT_EQ(echo.body, vesk::test::pattern_bytes(30000, 100000));

    // The hook sees positions in the whole file: N + now out of N + total.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(std::uint64_t{100000}, std::uint64_t{100000}));
    for (const auto& [total, now] : seen) {
        EXPECT_GE(now, 30000U);
        EXPECT_TRUE(total == 30000 || total == 100000) << total;
    }
}

TEST(SessionRequestTest, AnOffsetUploadKeepsTheCallersOwnContentRange) {
    auto s = test_session();
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    vesk::test::write_file(file, vesk::test::pattern_bytes(0, 1000));
    headers h;
    h.set("Content-Range", "bytes 400-999/1000");
    const auto echo =
        parse_echo(s.put_file(vesk::test::python().url("/echo"), file.string(), 400, h).body);
    EXPECT_EQ(echo.header("Content-Range"), "bytes 400-999/1000");
    EXPECT_EQ(echo.body, vesk::test::pattern_bytes(400, 1000));
}

TEST(SessionRequestTest, TheRequestHeaderListIsSentAndReusedWhenUnchanged) {
    auto s = test_session();
    headers h;
    h.set("X-One", "1");
    h.set("X-Empty", "");
    auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), h).body);
    EXPECT_EQ(echo.header("X-One"), "1");
    EXPECT_FALSE(echo.has("X-Empty"));
    curl_slist* built = h.list();
    echo = parse_echo(s.get(vesk::test::python().url("/echo"), h).body);
    EXPECT_EQ(h.list(), built);
    EXPECT_EQ(echo.header("X-One"), "1");
    h.set("X-One", "2");
    echo = parse_echo(s.get(vesk::test::python().url("/echo"), h).body);
    EXPECT_EQ(echo.header("X-One"), "2");
}

TEST(SessionResponseTest, HeadersAreTrimmedAndOneEntryPerName) {
    auto s = test_session();
    headers none;
    const auto result =
        s.get(vesk::test::python().url("/respond?status=203&body=done&header1=X-A:1&header2=x-a:2"
                                       "&header3=Spaced%20:%20%20padded%20value%20%20"),
              none);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 203);
    EXPECT_EQ(result.body, "done");
    const auto& entries = s.response_headers().entries();
    ASSERT_TRUE(entries.contains("X-A"));
    EXPECT_EQ(vesk::to_string(entries.find("x-a")->first), "X-A");
    EXPECT_EQ(entries.find("x-a")->second, "2");
    // The name is kept up to the colon, untrimmed; the value is trimmed.
    EXPECT_EQ(s.response_headers().get("Spaced "), "padded value");
    EXPECT_FALSE(s.response_headers().contains("Spaced"));
    EXPECT_EQ(s.response_headers().get("Content-Length"), "4");
    // The status line and the blank line hold no colon and leave no entry.
    std::vector<std::string> received;
    for (const auto& [name, value] : entries) {
        received.push_back(vesk::to_string(name));
    }
    EXPECT_EQ(received, (names{"Content-Length", "Spaced ", "X-A"}));
}

TEST(SessionResponseTest, AnHttpErrorStatusIsASuccessfulTransfer) {
    auto s = test_session();
    headers none;
    const auto result = s.get(vesk::test::python().url("/respond?status=503&body=busy"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 503);
    EXPECT_EQ(result.body, "busy");
}

TEST(SessionResponseTest, EachTransferStartsWithFreshHeadersAndBody) {
    auto s = test_session();
    headers none;
    static_cast<void>(s.get(vesk::test::python().url("/respond?header1=X-Old:1&body=old"), none));
    ASSERT_TRUE(s.response_headers().contains("X-Old"));
    const auto result = s.get(vesk::test::python().url("/respond?body=new"), none);
    EXPECT_EQ(result.body, "new");
    EXPECT_FALSE(s.response_headers().contains("X-Old"));
}

// An answer before the final one (an early hint, a digest challenge) adds to the whole
// collection, which reports show, but not to the final answer's headers, which decisions read.
TEST(SessionResponseTest, TheFinalAnswersHeadersHoldNothingOfTheAnswersBefore) {
    struct header_case {
        const char* name;
        std::string target;
        const char* password;  // digest credentials of user "u"; null: none
        long status;
        names final_names;
        names whole_names;
    };
    const std::string digest =
        "/digest?user=u&password=right&challenge=Range:%20bytes=0-5"
        "&challenge=Warning:%20199%20-%20stale";
    const header_case cases[] = {
        {"an early hint before the answer",
         "/respond?status=200&early=X-Hint:%20early&early=X-A:%201&header1=X-A:%202", nullptr, 200,
         names{"Content-Length", "X-A"}, names{"Content-Length", "X-A", "X-Hint"}},
        {"a digest challenge before the answer", digest, "right", 200, names{"Content-Length"},
         names{"Content-Length", "Range", "Warning", "WWW-Authenticate"}},
        {"the challenge is the final answer", digest, "wrong", 401,
         names{"Content-Length", "Range", "Warning", "WWW-Authenticate"},
         names{"Content-Length", "Range", "Warning", "WWW-Authenticate"}},
    };
    const auto keys = [](const headers& h) {
        names found;
        for (const auto& [name, value] : h.entries()) {
            found.push_back(vesk::to_string(name));
        }
        return found;
    };
    for (const header_case& c : cases) {
        auto s = test_session();
        if (c.password != nullptr) {
            s.set_credentials(vesk::http::auth::digest, "u", c.password);
        }
        headers none;
        ASSERT_EQ(s.get(vesk::test::python().url(c.target), none).code, 0) << c.name;
        EXPECT_EQ(s.response_code(), c.status) << c.name;
        EXPECT_EQ(keys(s.final_response_headers()), c.final_names) << c.name;
        EXPECT_EQ(keys(s.response_headers()), c.whole_names) << c.name;
    }
    // A later value replaces the earlier one in both.
    auto s = test_session();
    headers none;
    static_cast<void>(s.get(vesk::test::python().url(cases[0].target), none));
    EXPECT_EQ(s.final_response_headers().get("X-A"), "2");
    EXPECT_EQ(s.response_headers().get("X-A"), "2");
}

TEST(SessionNginxTest, GetAndHeadOfAStaticFile) {
    const auto& server = vesk::test::nginx();
    const std::string content = vesk::test::pattern_bytes(0, 70000);
    vesk::test::write_file(server.root / "files" / "static.bin", content);
    auto s = test_session();
    // Longer than the default body kept in memory.
    s.set_max_body_in_memory(content.size());
    headers none;
    const auto result = s.get(server.url("/files/static.bin"), none);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_EQ(result.body, content);
    EXPECT_EQ(s.effective_url(), server.url("/files/static.bin"));

    ASSERT_EQ(s.head(server.url("/files/static.bin"), none), 0);
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_EQ(s.response_headers().get("Content-Length"), "70000");
    EXPECT_EQ(s.response_headers().get("Accept-Ranges"), "bytes");

    EXPECT_EQ(s.get(server.url("/files/none.bin"), none).code, 0);
    EXPECT_EQ(s.response_code(), 404);
}

TEST(SessionNginxTest, PutFileAndRemoveThroughWebDav) {
    const auto& server = vesk::test::nginx();
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    const std::string content = vesk::test::pattern_bytes(0, 3'000'000);
    vesk::test::write_file(file, content);
    auto s = test_session();
    headers none;
    const auto put = s.put_file(server.url("/dav/session/put.bin"), file.string(), none);
    ASSERT_EQ(put.code, 0);
    EXPECT_EQ(s.response_code(), 201);
    EXPECT_EQ(vesk::test::read_file(server.root / "dav" / "session" / "put.bin"), content);

    ASSERT_EQ(s.put(server.url("/dav/session/text.txt"), "text body", none).code, 0);
    EXPECT_EQ(s.response_code(), 201);
    EXPECT_EQ(vesk::test::read_file(server.root / "dav" / "session" / "text.txt"), "text body");

    ASSERT_EQ(s.remove(server.url("/dav/session/put.bin"), none).code, 0);
    EXPECT_EQ(s.response_code(), 204);
    EXPECT_FALSE(std::filesystem::exists(server.root / "dav" / "session" / "put.bin"));
}

}  // namespace
