// Authentication and cookies as they cross the wire: digest challenges, the Cookie header built
// by the session's own jar from Set-Cookie and Set-Cookie2 answers, and the cookie file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/http/session_request_log.hpp"
#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"
#include "vesk/url/query.hpp"

namespace {

using vesk::http::auth;
using vesk::http::headers;
using vesk::http::session;
using vesk::test::parse_echo;

// The test session, loading and writing back the given cookie file.
session test_session(const std::string& cookie_file = "") {
    return vesk::test::test_session("vesk-test/1", cookie_file);
}

std::string digest_url(const std::string& user, const std::string& password) {
    return vesk::test::python().url("/digest?" +
                                    vesk::encode_query({{"user", user}, {"password", password}}));
}

// A /respond URL that sets the given header lines.
std::string setting_url(std::initializer_list<std::string> lines) {
    vesk::parameters query;
    int n = 0;
    for (const auto& line : lines) {
        query["header" + std::to_string(++n)] = line;
    }
    return vesk::test::python().url("/respond?" + vesk::encode_query(query));
}

// A cookie valued "v" for the whole of `domain`.
vesk::http::cookie root_cookie(const char* name, const char* domain) {
    vesk::http::cookie c;
    c.set_name(name);
    c.set_value("v");
    c.set_domain(domain);
    c.set_path("/");
    return c;
}

TEST(SessionAuthTest, DigestCredentialsAreCheckedByTheServer) {
    struct example {
        std::string name;
        std::string password;
        std::string data;  // empty: a GET
        long status;
        std::string body;
    };
    const example examples[] = {
        {"right password", "secret", "", 200, "authorized"},
        {"wrong password", "wrong", "", 401, "unauthorized"},
        // A request body does not get in the way of answering the challenge.
        {"post", "secret", "a=1&b=2", 200, "authorized"},
    };
    for (const auto& e : examples) {
        auto s = test_session();
        s.set_credentials(auth::digest, "user", e.password);
        headers none;
        const std::string url = digest_url("user", "secret");
        const auto result = e.data.empty() ? s.get(url, none) : s.post(url, e.data, none);
        EXPECT_EQ(result.code, 0) << e.name;
        EXPECT_EQ(s.response_code(), e.status) << e.name;
        EXPECT_EQ(result.body, e.body) << e.name;
        // The challenge and the answer are one transfer: both responses' headers are collected.
        EXPECT_TRUE(s.response_headers().contains("WWW-Authenticate")) << e.name;
    }
}

// A server that calls every nonce stale is answered a bounded number of times; its last
// challenge is the answer, a refusal like a wrong password.
TEST(SessionAuthTest, AStaleNonceOnEveryAnswerEndsAfterBoundedRounds) {
    const std::string tag = vesk::test::fresh_tag("stale");
    auto s = test_session();
    s.set_credentials(auth::digest, "user", "secret");
    // A harness bound: without the session's own, libcurl would ask on and on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    s.set_cancel_check([deadline] { return std::chrono::steady_clock::now() > deadline; });
    headers none;
    const auto result =
        s.get(vesk::test::python().url(
                  "/digest?" +
                  vesk::encode_query(
                      {{"user", "user"}, {"password", "secret"}, {"stale", "1"}, {"tag", tag}})),
              none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 401);
    EXPECT_EQ(vesk::test::logged_request_count(tag), vesk::http::max_auth_rounds);
    // The next request starts its own count.
    EXPECT_EQ(s.get(digest_url("user", "secret"), none).body, "authorized");
}

TEST(SessionAuthTest, BasicCredentialsAreSentAtOnce) {
    auto s = test_session();
    s.set_credentials(auth::basic, "u", "p");
    headers none;
    const auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_EQ(echo.header("Authorization"), "Basic dTpw");
}

TEST(SessionAuthTest, AnEmptyUserSetsNoAuthentication) {
    auto s = test_session();
    s.set_credentials(auth::basic, "", "p");
    headers none;
    auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_FALSE(echo.has("Authorization"));
    // An unlisted scheme number acts as none: no credentials go out.
    s.set_credentials(static_cast<auth>(7), "u", "p");
    echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_FALSE(echo.has("Authorization"));
}

TEST(SessionCookiesTest, SetCookieAndSetCookie2AreSentBackInTheVersionOneForm) {
    auto s = test_session();
    headers none;
    ASSERT_EQ(s.get(setting_url({"Set-Cookie: a=1; Path=/", "set-cookie2: b=\"x y\"; Version=1",
                                 "X-Not-A-Cookie: c=3"}),
                    none)
                  .code,
              0);
    const auto echo = parse_echo(s.get(vesk::test::python().url("/echo/x"), none).body);
    EXPECT_EQ(echo.header("Cookie"),
              "$Version=1; a=1; $Path=/; $Domain=\"127.0.0.1\"; b=\"x y\"; $Path=/; "
              "$Domain=\"127.0.0.1\"");
}

// A service that sets new cookies on every answer: the jar keeps the newest of the domain, so
// the Cookie header stays bounded and requests keep working.
TEST(SessionCookiesTest, NewCookiesOnEveryAnswerKeepTheCookieHeaderBounded) {
    auto s = test_session();
    headers none;
    const std::string value(1000, 'v');
    constexpr int answers = 100;
    for (int n = 0; n < answers; ++n) {
        const std::string name = "c" + std::to_string(1000 + n);
        ASSERT_EQ(s.get(setting_url({"Set-Cookie: " + name + "a=" + value + "; Path=/",
                                     "Set-Cookie: " + name + "b=" + value + "; Path=/"}),
                        none)
                      .code,
                  0)
            << n;
    }
    const auto result = s.get(vesk::test::python().url("/echo"), none);
    ASSERT_EQ(result.code, 0);
    const std::string cookies = parse_echo(result.body).header("Cookie");
    std::size_t sent = 0;
    for (std::size_t at = cookies.find(value); at != std::string::npos;
         at = cookies.find(value, at + value.size())) {
        ++sent;
    }
    EXPECT_EQ(sent, vesk::http::max_cookies_per_domain);
    // The newest are kept, the oldest gone.
    EXPECT_NE(cookies.find("c1099b="), std::string::npos);
    EXPECT_EQ(cookies.find("c1000a="), std::string::npos);
}

TEST(SessionCookiesTest, ACookieCanBeDeletedByTheServer) {
    auto s = test_session();
    headers none;
    static_cast<void>(s.get(setting_url({"Set-Cookie: gone=1; Path=/"}), none));
    // An empty value removes the stored cookie of the same identity.
    static_cast<void>(s.get(setting_url({"Set-Cookie: gone=; Path=/"}), none));
    const auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_FALSE(echo.has("Cookie"));
}

TEST(SessionCookiesTest, ClearAndAddCookie) {
    auto s = test_session();
    headers none;
    static_cast<void>(s.get(setting_url({"Set-Cookie: a=1; Path=/"}), none));
    s.clear_cookies();
    auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_FALSE(echo.has("Cookie"));

    vesk::http::cookie c;
    c.set_name("added");
    c.set_value("v");
    c.set_domain("127.0.0.1");
    c.set_path("/echo");
    s.add_cookie(c);
    echo = parse_echo(s.get(vesk::test::python().url("/echo/deeper"), none).body);
    EXPECT_EQ(echo.header("Cookie"), "$Version=1; added=v; $Path=/echo; $Domain=\"127.0.0.1\"");
    echo = parse_echo(s.get(vesk::test::python().url("/other"), none).body);
    EXPECT_FALSE(echo.has("Cookie"));
}

// The authority of a URL ends at the first '/', '?' or '#': "http://A?@B/" goes to A. The jar
// must answer for that host, never for the B a looser reading would find after the '@'.
TEST(SessionCookiesTest, TheJarAnswersForTheHostTheRequestGoesTo) {
    const auto& py = vesk::test::python();
    const std::string here = "127.0.0.1:" + std::to_string(py.port);
    struct example {
        std::string name;
        std::string url;
    };
    const example examples[] = {
        {"query", "http://" + here + "?@localhost/"},
        {"fragment", "http://" + here + "#@localhost/"},
        {"redirect target",
         py.url("/respond?" +
                vesk::encode_query({{"status", "302"},
                                    {"header1", "Location: http://" + here + "?@localhost/"}}))},
    };
    for (const auto& e : examples) {
        auto s = test_session();
        s.add_cookie(root_cookie("here", "127.0.0.1"));
        s.add_cookie(root_cookie("elsewhere", "localhost"));
        headers none;
        const auto echo = parse_echo(s.get(e.url, none).body);
        EXPECT_TRUE(echo.request_line.starts_with("GET /")) << e.name << ": " << echo.request_line;
        EXPECT_EQ(echo.header("Cookie"), "$Version=1; here=v; $Path=/; $Domain=\"127.0.0.1\"")
            << e.name;
    }
}

// The cookie file is written in the platform's text mode.
#if defined(_WIN32)
const std::string text_line_end = "\r\n";
#else
const std::string text_line_end = "\n";
#endif

TEST(SessionCookiesTest, TheCookieFileIsWrittenAtDestructionAndLoadedAtConstruction) {
    const auto file = vesk::test::scratch_directory() / "cookies.txt";
    headers none;
    {
        auto s = test_session(file.string());
        static_cast<void>(s.get(setting_url({"Set-Cookie: kept=yes; Path=/"}), none));
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(vesk::test::read_file(file).find("\tkept\tyes" + text_line_end), std::string::npos);

    auto again = test_session(file.string());
    const auto echo = parse_echo(again.get(vesk::test::python().url("/echo"), none).body);
    EXPECT_EQ(echo.header("Cookie"), "$Version=1; kept=yes; $Path=/; $Domain=\"127.0.0.1\"");
}

TEST(SessionCookiesTest, SetCookieFileLoadsNothingButSavesAtDestruction) {
    const auto directory = vesk::test::scratch_directory();
    const auto source = directory / "source.txt";
    const auto target = directory / "target.txt";
    headers none;
    {
        auto s = test_session(source.string());
        static_cast<void>(s.get(setting_url({"Set-Cookie: from_file=1; Path=/"}), none));
    }
    {
        auto s = test_session();
        s.set_cookie_file(source.string());
        const auto echo = parse_echo(s.get(vesk::test::python().url("/echo"), none).body);
        EXPECT_FALSE(echo.has("Cookie"));
        EXPECT_TRUE(s.load_cookies(source.string()));
        s.set_cookie_file(target.string());
    }
    EXPECT_NE(vesk::test::read_file(target).find("\tfrom_file\t1" + text_line_end),
              std::string::npos);
}

}  // namespace
