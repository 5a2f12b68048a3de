// The session's own redirect rule: which answers are followed, with which method and body,
// what happens to an output file, where credentials go, and where following stops.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"
#include "vesk/url/query.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;
using vesk::test::parse_echo;

session following_session() {
    return vesk::test::test_session();
}

// A Python /respond URL that answers `status` with the given Location and a body.
std::string redirect_url(const std::string& base, int status, const std::string& location) {
    return base + "/respond?" +
           vesk::encode_query({{"status", std::to_string(status)},
                               {"header1", "Location: " + location},
                               {"body", "redirect body"}});
}

TEST(SessionRedirectTest, AChainOfNginxRedirectsEndsAtTheFile) {
    const auto& server = vesk::test::nginx();
    vesk::test::write_file(server.root / "files" / "hello.txt", "hello\n");
    auto s = following_session();
    headers none;
    const auto result = s.get(server.url("/r302/r307/r301/files/hello.txt"), none);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_EQ(result.body, "hello\n");
    EXPECT_EQ(s.effective_url(), server.url("/files/hello.txt"));
}

TEST(SessionRedirectTest, WithoutFollowingTheRedirectIsTheAnswer) {
    const auto& server = vesk::test::nginx();
    session s("vesk-test/1", "", false, false, false);
    headers none;
    const auto result = s.get(server.url("/r301/files/hello.txt"), none);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 301);
    EXPECT_EQ(s.response_headers().get("Location"), server.url("/files/hello.txt"));
}

TEST(SessionRedirectTest, SeeOtherTurnsAPostIntoAGet) {
    const auto& py = vesk::test::python();
    auto s = following_session();
    headers h;
    h.set("X-Kept", "yes");
    const auto result = s.post(redirect_url(py.url(""), 303, "/echo/after"), "a=1", h);
    ASSERT_EQ(result.code, 0);
    const auto echo = parse_echo(result.body);
    EXPECT_EQ(echo.request_line, "GET /echo/after HTTP/1.1");
    EXPECT_FALSE(echo.has("Content-Type"));
    EXPECT_FALSE(echo.has("Content-Length"));
    EXPECT_EQ(echo.header("X-Kept"), "yes");
}

TEST(SessionRedirectTest, FoundRepeatsThePostWithItsData) {
    const auto& py = vesk::test::python();
    auto s = following_session();
    headers none;
    const auto result = s.post(redirect_url(py.url(""), 302, "/echo/after"), "a=1", none);
    const auto echo = parse_echo(result.body);
    EXPECT_EQ(echo.request_line, "POST /echo/after HTTP/1.1");
    EXPECT_EQ(echo.body, "a=1");
}

TEST(SessionRedirectTest, TemporaryRedirectRepeatsAnOffsetUploadFromTheStart) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    vesk::test::write_file(file, vesk::test::pattern_bytes(0, 10000));
    auto s = following_session();
    std::uint64_t last_total = 0;
    s.set_upload_progress(
        [&last_total](std::uint64_t total, std::uint64_t) { last_total = total; });
    headers none;
    const auto result =
        s.put_file(redirect_url(py.url(""), 307, "/echo/again"), file.string(), 4000, none);
    ASSERT_EQ(result.code, 0);
    const auto echo = parse_echo(result.body);
    EXPECT_EQ(echo.request_line, "PUT /echo/again HTTP/1.1");
    EXPECT_EQ(echo.header("Content-Length"), "10000");
    EXPECT_FALSE(echo.has("Content-Range"));
    EXPECT_EQ(echo.body, vesk::test::pattern_bytes(0, 10000));
    EXPECT_EQ(last_total, 10000U);
}

TEST(SessionRedirectTest, ARedirectBodyLeavesNoTraceInTheOutputFile) {
    const auto& server = vesk::test::nginx();
    const std::string content = vesk::test::pattern_bytes(0, 20000);
    vesk::test::write_file(server.root / "files" / "target.bin", content);
    const auto file = vesk::test::scratch_directory() / "download.bin";
    auto s = following_session();
    headers none;
    ASSERT_EQ(s.download_get(file.string(), server.url("/r301/r302/files/target.bin"), none), 0);
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_EQ(vesk::test::read_file(file), content);
    EXPECT_EQ(s.download_position(), content.size());
}

TEST(SessionRedirectTest, ARedirectOfAContinuedDownloadLeavesTheFileAtItsBytes) {
    const auto& server = vesk::test::nginx();
    const std::string content = vesk::test::pattern_bytes(0, 20000);
    vesk::test::write_file(server.root / "files" / "target.bin", content);
    const auto file = vesk::test::scratch_directory() / "download.bin";
    vesk::test::write_file(file, content.substr(0, 7000));
    auto s = following_session();
    headers none;
    ASSERT_EQ(s.download_get(file.string(), server.url("/r301/files/target.bin"), none), 0);
    EXPECT_EQ(s.response_code(), 206);
    EXPECT_EQ(vesk::test::read_file(file), content);
}

TEST(SessionRedirectTest, ARedirectBodyIsCutOffAfterTheBytesTheFileHeldBefore) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "download.bin";
    vesk::test::write_file(file, "kept");
    auto s = following_session();
    headers none;
    // A POST download asks for no range, so the 301 body is appended first and then cut off;
    // the repeated POST lands after the four bytes already there.
    ASSERT_EQ(s.download_post(file.string(), redirect_url(py.url(""), 301, "/echo/x"), "q", none),
              0);
    const std::string content = vesk::test::read_file(file);
    ASSERT_TRUE(content.starts_with("kept")) << content;
    EXPECT_EQ(content.find("redirect body"), std::string::npos) << content;
    EXPECT_TRUE(content.starts_with("keptPOST /echo/x HTTP/1.1\r\n")) << content;
}

TEST(SessionRedirectTest, SeeOtherFromADownloadGoesToMemory) {
    const auto& server = vesk::test::nginx();
    vesk::test::write_file(server.root / "files" / "hello.txt", "hello\n");
    const auto file = vesk::test::scratch_directory() / "download.bin";
    auto s = following_session();
    headers none;
    ASSERT_EQ(s.download_get(file.string(), server.url("/r303/files/hello.txt"), none), 0);
    // The file was fetched, but its six bytes went to memory, not into the file.
    EXPECT_EQ(s.response_code(), 200);
    EXPECT_EQ(s.effective_url(), server.url("/files/hello.txt"));
    EXPECT_EQ(s.response_headers().get("Content-Length"), "6");
    EXPECT_EQ(vesk::test::read_file(file), "");
    EXPECT_EQ(s.download_position(), 0U);
}

TEST(SessionRedirectTest, CredentialsStayWithinTheOriginOfTheRequest) {
    const auto& py = vesk::test::python();
    auto s = following_session();
    s.set_credentials(vesk::http::auth::basic, "u", "p");
    headers none;

    auto echo = parse_echo(s.get(redirect_url(py.url(""), 302, "/echo/same"), none).body);
    EXPECT_EQ(echo.request_line, "GET /echo/same HTTP/1.1");
    EXPECT_EQ(echo.header("Authorization"), "Basic dTpw");

    // Another port is another origin.
    echo = parse_echo(s.get(redirect_url(py.url(""), 302, py.other_url("/echo/away")), none).body);
    EXPECT_EQ(echo.request_line, "GET /echo/away HTTP/1.1");
    EXPECT_FALSE(echo.has("Authorization"));

    // Another host name for the same address too.
    const std::string by_name = "http://localhost:" + std::to_string(py.port) + "/echo/name";
    echo = parse_echo(s.get(redirect_url(py.url(""), 307, by_name), none).body);
    EXPECT_EQ(echo.request_line, "GET /echo/name HTTP/1.1");
    EXPECT_FALSE(echo.has("Authorization"));

    // Coming back to the origin restores them.
    const std::string back = redirect_url(py.url(""), 302, py.url("/echo/back"));
    echo = parse_echo(s.get(redirect_url(py.other_url(""), 302, back), none).body);
    EXPECT_FALSE(echo.has("Authorization"));
    echo = parse_echo(s.get(redirect_url(py.url(""), 302,
                                         redirect_url(py.other_url(""), 302, py.url("/echo/back"))),
                            none)
                          .body);
    EXPECT_EQ(echo.request_line, "GET /echo/back HTTP/1.1");
    EXPECT_EQ(echo.header("Authorization"), "Basic dTpw");
}

TEST(SessionRedirectTest, OnlyHttpAndHttpsAreFollowed) {
    const auto& server = vesk::test::nginx();
    const auto& py = vesk::test::python();
    auto s = following_session();
    headers none;
    auto result = s.get(server.url("/to-file"), none);
    EXPECT_EQ(result.code, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(result.body.find("root:"), std::string::npos);

    for (const std::string target : {"file:///etc/passwd", "ftp://127.0.0.1/", "dict://x/"}) {
        result = s.get(redirect_url(py.url(""), 302, target), none);
        EXPECT_EQ(result.code, CURLE_UNSUPPORTED_PROTOCOL) << target;
    }
    // Nor can a caller read a local file directly.
    EXPECT_EQ(s.get("file:///etc/passwd", none).code, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST(SessionRedirectTest, ALoopEndsAfterTheLimitWithTheLastAnswer) {
    const auto& server = vesk::test::nginx();
    auto s = following_session();
    headers none;
    const std::size_t before = server.logged_requests("GET /loop ");
    const auto result = s.get(server.url("/loop"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 302);
    // nginx logs a request before it reads the next one on the same connection.
    static_cast<void>(s.get(server.url("/files/"), none));
    EXPECT_EQ(server.logged_requests("GET /loop ") - before, vesk::http::max_redirects + 1);
}

TEST(SessionRedirectTest, ResolveFindsTheFinalUrlAndKeepsTheSetting) {
    const auto& server = vesk::test::nginx();
    vesk::test::write_file(server.root / "files" / "hello.txt", "hello\n");
    session s("vesk-test/1", "", false, false, false);
    headers none;
    auto result = s.resolve(server.url("/r301/r307/files/hello.txt"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.body, server.url("/files/hello.txt"));
    EXPECT_FALSE(s.follow_redirects());

    result = s.resolve(server.url("/files/hello.txt"), none);
    EXPECT_EQ(result.body, server.url("/files/hello.txt"));

    // Nothing listens on port 1 of loopback: the URL passed in comes back.
    result = s.resolve("http://127.0.0.1:1/x", none);
    EXPECT_EQ(result.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(result.body, "http://127.0.0.1:1/x");
}

}  // namespace
