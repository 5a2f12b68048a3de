// The cookie record: value and path setters, domain acceptability, URL matching, identity,
// and the quote-aware splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/cookie_test_support.hpp"
#include "vesk/http/cookie.hpp"
#include "vesk/http/detail/cookie_split.hpp"

namespace {

using cookie_test::fixed_now;
using cookie_test::make_cookie;
using vesk::to_istring;
using vesk::url;
using vesk::http::cookie;
using vesk::http::detail::split_quoted;

TEST(CookieTest, NewCookieIsANetscapeSessionCookie) {
    const cookie c;
    EXPECT_EQ(c.kind(), vesk::http::cookie_kind::netscape);
    EXPECT_EQ(c.expires(), 0);
    EXPECT_FALSE(c.secure());
    EXPECT_TRUE(c.scriptable());
    EXPECT_TRUE(c.ports().empty());
    EXPECT_EQ(c.comment_url().to_string(), "/");
}

TEST(CookieTest, SetValueDropsOneEnclosingPairOfQuotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"x\"", "x"},       {"\"\"", ""},           {"\"", "\""},       {"\"\"x\"\"", "\"x\""},
        {"a\"b\"", "a\"b\""}, {"\" a;b \"", " a;b "}, {"plain", "plain"},
    };
    for (const auto& [text, stored] : cases) {
        cookie c;
        c.set_value(text);
        EXPECT_EQ(c.value(), stored) << text;
    }
}

TEST(CookieTest, SetPathDecodesAndNormalises) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"},
        {"/", "/"},
        {"/a/./b/../c", "/a/c"},
        {"/a%2Fb", "/a/b"},
        {"/%7euser", "/~user"},
        {"//a//", "/a/"},
        {"rel", "rel"},
    };
    for (const auto& [text, stored] : cases) {
        cookie c;
        c.set_path(text);
        EXPECT_EQ(c.path(), stored) << text;
    }
}

TEST(CookieTest, Expiry) {
    cookie c = make_cookie("a", "1", "example.com", "/", fixed_now);
    EXPECT_FALSE(c.expired(fixed_now));  // expiring now is not yet expired
    EXPECT_TRUE(c.expired(fixed_now + 1));
    c.set_expires(0);
    EXPECT_FALSE(c.expired(INT64_MAX));
    EXPECT_TRUE(make_cookie("a", "1", "x.com", "/", 1).expired());  // the system clock
}

TEST(CookieTest, DomainAcceptable) {
    const std::pair<const char*, bool> cases[] = {
        {"a.b", false},          {"ab.c", true},   {".com", false},     {"example..com", false},
        {"example.com.", false}, {"[::1]", true},  {".local", true},    {"LOCALHOST", true},
        {".localhost", true},    {"local", false}, {"intranet", false}, {".example.com", true},
        {"example.com", true},   {"", false},
    };
    for (const auto& [domain, acceptable] : cases) {
        const cookie c = make_cookie("a", "1", domain, "/");
        EXPECT_EQ(c.domain_acceptable(), acceptable) << domain;
    }
}

TEST(CookieTest, MatchesUrls) {
    struct match_case {
        const char* domain;
        const char* path;
        bool secure;
        std::vector<std::uint16_t> ports;
        const char* request;
        bool matches;
    };
    const match_case cases[] = {
        {"shop.example.com", "/", false, {}, "http://shop.example.com/", true},
        {"SHOP.example.com", "/", false, {}, "http://shop.EXAMPLE.com/", true},
        {"shop.example.com", "/", false, {}, "http://www.shop.example.com/", false},
        {".example.com", "/", false, {}, "http://shop.example.com/", true},
        {".example.com", "/", false, {}, "http://example.com/", true},
        {".example.com", "/", false, {}, "http://badexample.com/", false},
        {".ample.com", "/", false, {}, "http://example.com/", false},
        {"example.com", "/", false, {}, "http://shop.example.com/", false},
        {"intranet.local", "/", false, {}, "http://intranet/", true},
        {"shop.example.com", "/a", false, {}, "http://shop.example.com/ab", true},
        {"shop.example.com", "/a/", false, {}, "http://shop.example.com/a", false},
        {"shop.example.com", "/A", false, {}, "http://shop.example.com/a", false},
        {"shop.example.com", "a", false, {}, "http://shop.example.com/a", false},
        {"shop.example.com", "/", true, {}, "http://shop.example.com/", false},
        {"shop.example.com", "/", true, {}, "HTTPS://shop.example.com/", true},
        {"shop.example.com", "/", false, {80}, "http://shop.example.com/", true},
        {"shop.example.com", "/", false, {80}, "https://shop.example.com/", false},
        {"shop.example.com", "/", false, {443, 8080}, "http://shop.example.com:8080/", true},
        {"shop.example.com", "/", false, {21}, "ftp://shop.example.com/", true},
        {"shop.example.com", "/", false, {}, "/dir", false},
        {"www.shop.example.com", "/", false, {}, "http://example.com/", false},
        {"example.com.", "/", false, {}, "http://example.com./", false},
    };
    for (const auto& c : cases) {
        cookie k = make_cookie("a", "1", c.domain, c.path);
        k.set_secure(c.secure);
        k.set_ports({c.ports.begin(), c.ports.end()});
        EXPECT_EQ(k.matches(url(c.request), fixed_now), c.matches)
            << c.domain << " " << c.path << " " << c.request;
    }
}

TEST(CookieTest, ExpiredCookiesMatchNothing) {
    const cookie c = make_cookie("a", "1", "example.com", "/", fixed_now - 1);
    EXPECT_FALSE(c.matches(url("http://example.com/"), fixed_now));
    EXPECT_TRUE(c.matches(url("http://example.com/"), fixed_now - 1));
}

TEST(CookieTest, IdentityIgnoresOneLeadingDotAndNameCase) {
    const cookie a = make_cookie("Sid", "1", ".example.com", "/");
    EXPECT_TRUE(a.same_identity(make_cookie("sID", "2", "EXAMPLE.com", "/")));
    EXPECT_TRUE(a.same_identity(make_cookie("sid", "2", ".example.com", "/")));
    EXPECT_FALSE(a.same_identity(make_cookie("sid", "2", "..example.com", "/")));
    EXPECT_FALSE(a.same_identity(make_cookie("sid", "2", ".example.com", "/x")));
    EXPECT_FALSE(a.same_identity(make_cookie("sid2", "2", ".example.com", "/")));
    EXPECT_FALSE(make_cookie("a", "1", "/", "/P").same_identity(make_cookie("a", "1", "/", "/p")));
}

TEST(CookieSplitTest, QuotesHideSeparators) {
    using pieces = std::vector<std::string_view>;
    struct split_case {
        const char* text;
        const char* separators;
        pieces expected;
    };
    const split_case cases[] = {
        {"a=1; b=2", ";", {"a=1", " b=2"}},
        {";;a;;b;;", ";", {"a", "b"}},
        {"a=\"x;y\"; b", ";", {"a=\"x;y\"", " b"}},
        {"a=\"x;y", ";", {"a=\"x;y"}},  // an open quote runs to the end
        {"a;\"x;y", ";", {"a"}},        // an open quote before a start: no more
        {"a; \"x;y", ";", {"a", " \"x;y"}},
        {"\"x, y\"", ",", {}},            // a quoted start is skipped ...
        {"\"x\"y, z", ",", {"y", " z"}},  // ... and the piece begins after it
        {"a,\"b\",c", ",", {"a", "c"}},
        {"", ";", {}},
        {"abc", "", {"abc"}},
        {"a\tb c", "\t ", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_quoted(c.text, c.separators), c.expected) << c.text;
    }
}

}  // namespace
