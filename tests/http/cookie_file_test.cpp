// The cookie file: the documented example byte for byte, appending saves, extension lines,
// comments, the unterminated last line, and owner-only permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/http/cookie_test_support.hpp"
#include "tests/support/temp_directory.hpp"
#include "vesk/http/cookie_jar.hpp"

namespace {

using cookie_test::contents;
using cookie_test::fixed_jar;
using cookie_test::fixed_now;
using cookie_test::make_cookie;
using vesk::url;
using vesk::http::cookie;
using vesk::http::cookie_jar;
using vesk::http::cookie_kind;

const std::string example_file =
    "#Netscape HTTP cookie File\n"
    "\n"
    ".example.com\tTRUE\t/\tFALSE\t4084683494\ta\t1\n"
    "#COOKIE_RFC2965\t8080\t\"A%20note\"\t\"/\"\n"
    "#HttpOnly_shop.example.com\tFALSE\t/dir/\tTRUE\t0\tb\t2\n"
    "\n";

cookie example_a() {
    return make_cookie("a", "1", ".example.com", "/", 4'084'683'494);
}

cookie example_b() {
    cookie b = make_cookie("b", "2", "shop.example.com", "/dir/");
    b.set_kind(cookie_kind::rfc2965);
    b.set_scriptable(false);
    b.set_secure(true);
    b.set_ports({8080});
    b.set_comment("A note");
    return b;
}

// The file is written and read in the platform's text mode: `text` with its line ends as the
// platform's own programs write them (CR LF on Windows).
std::string on_disk(std::string text) {
#if defined(_WIN32)
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
#endif
    return text;
}

class CookieFileTest : public ::testing::Test {
  protected:
    void write(const std::string& text) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << on_disk(text);
    }
    [[nodiscard]] std::string read() const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    vesk::testing::temp_directory dir;
    std::string file = dir.file("cookies.txt");
    cookie_jar jar = fixed_jar();
};

TEST_F(CookieFileTest, SavesTheDocumentedExampleByteForByte) {
    jar.store(example_a());
    jar.store(example_b());
    ASSERT_TRUE(jar.save(file, true));
    EXPECT_EQ(read(), on_disk(example_file));
}

TEST_F(CookieFileTest, LoadsTheDocumentedExampleIntoEqualCookies) {
    write(example_file);
    ASSERT_TRUE(jar.load(file));
    std::vector<cookie> loaded(jar.begin(), jar.end());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], example_a()) << cookie_test::describe(loaded[0]);
    EXPECT_EQ(loaded[1], example_b()) << cookie_test::describe(loaded[1]);

    // And saving what was loaded writes the same bytes again.
    std::filesystem::remove(file);
    ASSERT_TRUE(jar.save(file, true));
    EXPECT_EQ(read(), on_disk(example_file));
}

TEST_F(CookieFileTest, EveryFieldOfTheExtensionRoundTrips) {
    cookie c = make_cookie("n", "v\"q", "[::1]", "/p q", 0);
    c.set_kind(cookie_kind::rfc2109);
    c.set_ports({443, 80, 8443});
    c.set_comment("50% off; \"quoted\"\ttab");
    c.set_comment_url(url("https://user@example.com:8443/why?x=1#top"));
    jar.store(c);
    ASSERT_TRUE(jar.save(file, true));
    EXPECT_NE(read().find(
                  on_disk("#COOKIE_RFC2109\t80,443,8443\t\"50%25%20off%3B%20%22quoted%22%09tab\"\t"
                          "\"https://user@example.com:8443/why?x=1#top\"\n")),
              std::string::npos)
        << read();

    cookie_jar other = fixed_jar();
    ASSERT_TRUE(other.load(file));
    std::vector<cookie> loaded(other.begin(), other.end());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], c);
}

TEST_F(CookieFileTest, SavingTwiceAppendsAndTheLaterLineWins) {
    jar.store(example_a());
    ASSERT_TRUE(jar.save(file, true));
    jar.store(make_cookie("a", "changed", "example.com", "/", 4'084'683'494));
    ASSERT_TRUE(jar.save(file, true));
    const std::string text = read();
    EXPECT_EQ(
        text,
        on_disk(
            "#Netscape HTTP cookie File\n\n.example.com\tTRUE\t/\tFALSE\t4084683494\ta\t1\n\n"
            "#Netscape HTTP cookie File\n\nexample.com\tFALSE\t/\tFALSE\t4084683494\ta\tchanged\n"
            "\n"));
    cookie_jar other = fixed_jar();
    ASSERT_TRUE(other.load(file));
    EXPECT_EQ(contents(other),
              (std::vector<std::string>{"a=changed netscape example.com / 4084683494"}));
}

TEST_F(CookieFileTest, SessionCookiesAreLeftOutOnRequestButStayInTheJar) {
    jar.store(example_a());
    jar.store(make_cookie("s", "1", "example.com", "/"));
    ASSERT_TRUE(jar.save(file, false));
    EXPECT_EQ(
        read(),
        on_disk(
            "#Netscape HTTP cookie File\n\n.example.com\tTRUE\t/\tFALSE\t4084683494\ta\t1\n\n"));
    EXPECT_EQ(contents(jar).size(), 2u);
}

TEST_F(CookieFileTest, DeadCookiesAreRemovedNotWritten) {
    std::int64_t now = fixed_now;
    cookie_jar moving([&now] { return now; });
    moving.store(make_cookie("old", "1", "example.com", "/", now + 5));
    moving.store(make_cookie("new", "1", "example.com", "/", now + 500));
    now += 10;
    ASSERT_TRUE(moving.save(file, true));
    EXPECT_EQ(read().find("old"), std::string::npos);
    now -= 10;
    EXPECT_EQ(contents(moving).size(), 1u);
}

TEST_F(CookieFileTest, LineRules) {
    write(
        "# a comment\n"
        ".a.com\tTRUE\t/\tFALSE\t0\tplain\t1\n"
        "#HttpOnly_.a.com\tTRUE\t/\tFALSE\t0\thidden\t1\n"
        // extension, comment, cookie: the extension still applies
        "#COOKIE_RFC2109\t81,82\t\"c%41\"\t\"http://a.com/c\"\n"
        "# between\n"
        ".a.com\tTRUE\t/\tFALSE\t0\textended\t1\n"
        // extension, empty line, cookie: the empty line takes the extension away
        "#COOKIE_RFC2965\t83\t\"x\"\t\"/\"\n"
        "\n"
        ".a.com\tTRUE\t/\tFALSE\t0\tafter_empty\t1\n"
        // a later extension replaces a pending one; ports "0" and an empty comment give none
        "#COOKIE_RFC2965\t84\t\"y\"\t\"/\"\n"
        "#COOKIE_NETSCAPE\t0\t\"\"\t\"\"\n"
        ".a.com\tTRUE\t/\tFALSE\t0\treset\t1\n"
        // too few fields (an empty field does not count), an extension of three fields
        ".a.com\tTRUE\t/\t\tFALSE\t0\tshort\n"
        "#COOKIE_RFC2109\t85\t\"z\"\n"
        ".a.com\t\tTRUE\t/\tFALSE\t0\tdoubled_tab\t1\n"
        // unreadable expiry, lower-case secure, extra fields
        ".a.com\tTRUE\t/\ttrue\tsoon\tloose\t1\textra\n"
        // a dollar name and an expired cookie are not stored
        ".a.com\tTRUE\t/\tFALSE\t0\t$Version\t1\n"
        ".a.com\tTRUE\t/\tFALSE\t1\texpired\t1\n"
        ".a.com\tTRUE\t/\tFALSE\t0\tunterminated\t1");
    ASSERT_TRUE(jar.load(file));
    std::vector<cookie> loaded(jar.begin(), jar.end());
    std::vector<std::string> described;
    for (const auto& c : loaded) {
        described.push_back(cookie_test::describe(c));
    }
    EXPECT_EQ(described, (std::vector<std::string>{
                             "plain=1 netscape .a.com / 0",
                             "hidden=1 netscape .a.com / 0 httponly",
                             "extended=1 rfc2109 .a.com / 0 :81 :82",
                             "after_empty=1 netscape .a.com / 0",
                             "reset=1 netscape .a.com / 0",
                             "doubled_tab=1 netscape .a.com / 0",
                             "loose=1 netscape .a.com / 0",
                         }));
    ASSERT_EQ(loaded.size(), 7u);
    EXPECT_EQ(loaded[2].comment(), "cA");
    EXPECT_EQ(loaded[2].comment_url().to_string(), "http://a.com/c");
    EXPECT_EQ(loaded[4].comment(), "");
    EXPECT_TRUE(loaded[4].ports().empty());
}

TEST_F(CookieFileTest, CookiesTheFormatCannotHoldAreNotWritten) {
    // A decoded Path may hold a line feed; written out, the rest would become a marker line
    // for the next cookie.
    jar.set_cookie(
        url("http://a.com/x%0A%23COOKIE_RFC2965%090%09%22%22%09%22%22/"),
        vesk::to_istring("Set-Cookie: bad=1; Path=/x%0A#COOKIE_RFC2965%090%09%22%22%09%22%22"));
    jar.store(make_cookie("tab", "a\tb", "a.com", "/"));
    jar.store(make_cookie("", "nameless", "a.com", "/"));
    jar.store(make_cookie("hash", "1", "#a.b.com", "/"));
    jar.store(make_cookie("marker", "1", "#HttpOnly_a.com", "/"));
    jar.store(make_cookie("good", "1", "a.com", "/"));
    // Behind the HttpOnly marker a "#" domain, even an empty one, reads back.
    cookie hidden = make_cookie("hidden", "1", "#a.b.com", "/");
    hidden.set_scriptable(false);
    jar.store(hidden);
    cookie nowhere = make_cookie("nowhere", "1", "", "/");
    nowhere.set_scriptable(false);
    jar.store(nowhere);
    ASSERT_EQ(contents(jar).size(), 8u);
    ASSERT_TRUE(jar.save(file, true));
    EXPECT_EQ(read(), on_disk("#Netscape HTTP cookie File\n\na.com\tFALSE\t/\tFALSE\t0\tgood\t1\n"
                              "#HttpOnly_#a.b.com\tFALSE\t/\tFALSE\t0\thidden\t1\n"
                              "#HttpOnly_\tFALSE\t/\tFALSE\t0\tnowhere\t1\n\n"));
    EXPECT_EQ(contents(jar).size(), 8u);  // they stay in the jar
    cookie_jar other = fixed_jar();
    ASSERT_TRUE(other.load(file));
    EXPECT_EQ(contents(other), (std::vector<std::string>{"good=1 netscape a.com / 0",
                                                         "hidden=1 netscape #a.b.com / 0 httponly",
                                                         "nowhere=1 netscape  / 0 httponly"}));
}

TEST_F(CookieFileTest, ALaterExpiredLineRemovesTheEarlierCookie) {
    write(
        ".a.com\tTRUE\t/\tFALSE\t0\tx\t1\n"
        ".a.com\tTRUE\t/\tFALSE\t0\ty\t1\n"
        "a.com\tFALSE\t/\tFALSE\t5\tx\t2\n");
    ASSERT_TRUE(jar.load(file));
    EXPECT_EQ(contents(jar), (std::vector<std::string>{"y=1 netscape .a.com / 0"}));
}

TEST_F(CookieFileTest, MissingFileLeavesTheJarUnchanged) {
    jar.store(example_a());
    EXPECT_FALSE(jar.load(dir.file("missing.txt")));
    EXPECT_FALSE(jar.save(dir.file("no/such/dir.txt"), true));
    EXPECT_EQ(contents(jar).size(), 1u);
}

TEST_F(CookieFileTest, NewFileIsPrivateAndAnExistingFileKeepsItsMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows files take their folder's access rules: no mode bits";
#endif
    jar.store(example_a());
    const mode_t old_mask = umask(0);  // even a permissive umask gives 0600
    const bool saved = jar.save(file, true);
    umask(old_mask);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(jar.save(file, true));
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
