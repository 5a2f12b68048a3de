// Set-Cookie and Set-Cookie2 lines against the request URLs they answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/http/cookie_test_support.hpp"
#include "vesk/http/cookie_jar.hpp"

namespace {

using cookie_test::contents;
using cookie_test::fixed_jar;
using cookie_test::fixed_now;
using vesk::to_istring;
using vesk::url;

const char* const shop = "http://shop.example.com/dir/page";
constexpr std::int64_t june_2099 = 4'084'683'494;  // Tue, 09 Jun 2099 10:18:14 GMT

struct line_case {
    const char* name;
    const char* request_url;
    std::vector<std::string> before;  // lines received earlier from the same URL
    std::string line;
    std::vector<std::string> jar;  // the jar afterwards, as cookie_test::describe writes it
};

const std::string j2099 = std::to_string(june_2099);

const line_case line_cases[] = {
    {"plain", shop, {}, "Set-Cookie: a=1", {"a=1 netscape shop.example.com /dir/page 0"}},
    {"names ignore case", shop, {}, "set-cookie:a=1;PATH=/", {"a=1 netscape shop.example.com / 0"}},
    {"two pairs",
     shop,
     {},
     "Set-Cookie: a=1; b=2",
     {"a=1 netscape shop.example.com /dir/page 0", "b=2 netscape shop.example.com /dir/page 0"}},
    {"comma pairs in value order",
     shop,
     {},
     "Set-Cookie: b=2, a=1; Path=/",
     {"b=2 netscape shop.example.com / 0", "a=1 netscape shop.example.com / 0"}},
    {"quoted value keeps its comma",
     shop,
     {},
     "Set-Cookie: a=\"x, y\"",
     {"a=x, y netscape shop.example.com /dir/page 0"}},
    {"expires",
     shop,
     {},
     "Set-Cookie: a=1; expires=Tue, 09 Jun 2099 10:18:14 GMT",
     {"a=1 netscape shop.example.com /dir/page " + j2099}},
    {"expires without =",
     shop,
     {},
     "Set-Cookie: a=1; expires Tue, 09 Jun 2099 10:18:14 GMT",
     {"a=1 netscape shop.example.com /dir/page " + j2099}},
    {"Max-Age 0 wins over Expires",
     shop,
     {},
     "Set-Cookie: a=1; Max-Age=0; Expires=Tue, 09 Jun 2099 10:18:14 GMT",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"Discard wins over Max-Age",
     shop,
     {},
     "Set-Cookie: a=1; Discard; Max-Age=100",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"past expiry refused, stored one stays",
     shop,
     {"Set-Cookie: a=old"},
     "Set-Cookie: a=1; Expires=Thu, 01 Jan 1998 00:00:00 GMT",
     {"a=old netscape shop.example.com /dir/page 0"}},
    {"empty value removes",
     shop,
     {"Set-Cookie: a=1", "Set-Cookie: b=2"},
     "Set-Cookie: a=; Path=/dir/page",
     {"b=2 netscape shop.example.com /dir/page 0"}},
    {"parent domain",
     shop,
     {},
     "Set-Cookie: a=1; Domain=example.com",
     {"a=1 netscape .example.com /dir/page 0"}},
    {"netscape domain with two dots stays",
     shop,
     {},
     "Set-Cookie: a=1; Domain=shop.example.com",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"foreign domain refused", shop, {}, "Set-Cookie: a=1; Domain=other.com", {}},
    {"top-level domain refused", shop, {}, "Set-Cookie: a=1; Domain=com", {}},
    {"secure over http refused", shop, {}, "Set-Cookie: a=1; Secure", {}},
    {"secure over https",
     "https://shop.example.com/dir/page",
     {},
     "Set-Cookie: a=1; Secure",
     {"a=1 netscape shop.example.com /dir/page 0 secure"}},
    {"port list without the request port", shop, {}, "Set-Cookie2: a=1; Port=\"8080,8081\"", {}},
    {"port list with the request port",
     "http://shop.example.com:8080/dir/page",
     {},
     "Set-Cookie2: a=1; Port=\"8080,8081\"",
     {"a=1 rfc2965 shop.example.com /dir/ 0 :8080 :8081"}},
    {"version makes rfc2109",
     shop,
     {},
     "Set-Cookie: a=1; Version=1",
     {"a=1 rfc2109 shop.example.com /dir 0"}},
    {"rfc2109 default path empty",
     "http://shop.example.com/page",
     {},
     "Set-Cookie: a=1; Version=1",
     {}},
    {"set-cookie2", shop, {}, "Set-Cookie2: a=1", {"a=1 rfc2965 shop.example.com /dir/ 0"}},
    {"dollar names ignored", shop, {}, "Set-Cookie: $x=1", {}},
    {"dotless host",
     "http://intranet/dir/page",
     {},
     "Set-Cookie: a=1",
     {"a=1 netscape intranet.local /dir/page 0"}},

    // Beyond the documented table.
    {"max-age counts from now",
     shop,
     {},
     "Set-Cookie: a=1; Max-Age=100",
     {"a=1 netscape shop.example.com /dir/page " + std::to_string(fixed_now + 100)}},
    {"huge max-age saturates",
     shop,
     {},
     "Set-Cookie: a=1; Max-Age=99999999999999999999999",
     {"a=1 netscape shop.example.com /dir/page " +
      std::to_string(std::numeric_limits<std::int64_t>::max())}},
    {"negative max-age is a session cookie",
     shop,
     {},
     "Set-Cookie: a=1; Max-Age=-5",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"unreadable expires is a session cookie",
     shop,
     {},
     "Set-Cookie: a=1; Expires=soon",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"httponly",
     shop,
     {},
     "Set-Cookie: a=1; HttpOnly; path=/",
     {"a=1 netscape shop.example.com / 0 httponly"}},
    {"line break harmless",
     shop,
     {},
     "Set-Cookie: a=1; Path=/\r\n",
     {"a=1 netscape shop.example.com / 0"}},
    {"other field ignored", shop, {}, "Set-Cookies: a=1", {}},
    {"missing colon ignored", shop, {}, "Set-Cookie a=1", {}},
    {"white space before colon",
     shop,
     {},
     "Set-Cookie \t: a=1",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"white space after the colon goes before the split",
     shop,
     {},
     "Set-Cookie: \t\"a=1\"; b=2",
     {"b=2 netscape shop.example.com /dir/page 0"}},
    {"quoted attribute values unquoted and trimmed",
     shop,
     {},
     "Set-Cookie: a=1; Path=\" /dir \"; Domain=\"example.com\"",
     {"a=1 netscape .example.com /dir 0"}},
    {"path decoded and normalised",
     shop,
     {},
     "Set-Cookie: a=1; Path=/x/../%64ir",
     {"a=1 netscape shop.example.com /dir 0"}},
    {"path not covering the request refused", shop, {}, "Set-Cookie: a=1; Path=/other", {}},
    {"later attribute wins",
     shop,
     {},
     "Set-Cookie: a=1; Path=/other; Path=/",
     {"a=1 netscape shop.example.com / 0"}},
    {"rfc2109 domain always gets its dot",
     "http://www.shop.example.com/dir/page",
     {},
     "Set-Cookie: a=1; Version=1; Domain=shop.example.com",
     {"a=1 rfc2109 .shop.example.com /dir 0"}},
    {"netscape exact domain does not cover subdomains",
     "http://www.shop.example.com/dir/page",
     {},
     "Set-Cookie: a=1; Domain=shop.example.com",
     {}},
    {"localhost",
     "http://localhost/dir/page",
     {},
     "Set-Cookie: a=1; Domain=localhost",
     {"a=1 netscape .localhost /dir/page 0"}},
    {"ipv6 literal host",
     "http://[::1]:8080/dir/page",
     {},
     "Set-Cookie: a=1",
     {"a=1 netscape [::1].local /dir/page 0"}},
    {"port without value limits nothing",
     shop,
     {},
     "Set-Cookie2: a=1; Port",
     {"a=1 rfc2965 shop.example.com /dir/ 0"}},
    {"ports cut at any separator, zero skipped",
     shop,
     {},
     "Set-Cookie2: a=1; Port=\"0 80#x;+81\"",
     {"a=1 rfc2965 shop.example.com /dir/ 0 :80 :81"}},
    {"cookies in key order",
     shop,
     {},
     "Set-Cookie: b=2; A=1; c=3",
     {"A=1 netscape shop.example.com /dir/page 0", "b=2 netscape shop.example.com /dir/page 0",
      "c=3 netscape shop.example.com /dir/page 0"}},
    {"comma piece without = is an empty cookie",
     shop,
     {"Set-Cookie: x=old"},
     "Set-Cookie: a=1, x",
     {"a=1 netscape shop.example.com /dir/page 0"}},
    {"invalid utf-8 domain ignored",
     shop,
     {},
     "Set-Cookie: a=1; Domain=\xff.example.com",
     {"a=1 netscape shop.example.com /dir/page 0"}},

    // Public suffixes may not be shared by the sites under them.
    {"public suffix domain refused",
     "http://www.bbc.co.uk/",
     {},
     "Set-Cookie: a=1; Domain=co.uk",
     {}},
    {"dotted public suffix refused",
     "http://www.bbc.co.uk/",
     {},
     "Set-Cookie: a=1; Domain=.co.uk",
     {}},
    {"private suffix refused",
     "http://user.github.io/",
     {},
     "Set-Cookie: a=1; Domain=github.io",
     {}},
    {"registrable domain under a suffix",
     "http://www.bbc.co.uk/",
     {},
     "Set-Cookie: a=1; Domain=.bbc.co.uk",
     {"a=1 netscape .bbc.co.uk / 0"}},
    {"suffix that is the request host becomes host-only",
     "http://github.io/",
     {},
     "Set-Cookie: a=1; Domain=github.io",
     {"a=1 netscape github.io / 0"}},
    {"default domain equal to a suffix host",
     "http://co.uk/",
     {},
     "Set-Cookie: a=1",
     {"a=1 netscape co.uk / 0"}},
    {"unknown top level is no suffix",
     "http://shop.example.zzz/",
     {},
     "Set-Cookie: a=1; Domain=example.zzz",
     {"a=1 netscape .example.zzz / 0"}},
    {"local rule stands",
     "http://printer/x",
     {},
     "Set-Cookie: a=1; Domain=local",
     {"a=1 netscape .local /x 0"}},
};

TEST(SetCookieTest, LinesAgainstTheirRequestUrls) {
    for (const auto& c : line_cases) {
        SCOPED_TRACE(c.name);
        auto jar = fixed_jar();
        const url request(c.request_url);
        for (const auto& earlier : c.before) {
            jar.set_cookie(request, to_istring(earlier));
        }
        jar.set_cookie(request, to_istring(c.line));
        EXPECT_EQ(contents(jar), c.jar) << c.line;
    }
}

TEST(SetCookieTest, CommentsAndTheirUrl) {
    auto jar = fixed_jar();
    jar.set_cookie(url(shop), to_istring("Set-Cookie: a=1; Comment=A%20note; "
                                         "CommentURL=\"http://shop.example.com/why\""));
    const auto it = jar.begin();
    ASSERT_NE(it, jar.end());
    EXPECT_EQ(it->comment(), "A%20note");  // taken unchanged
    EXPECT_EQ(it->comment_url().to_string(), "http://shop.example.com/why");
}

TEST(SetCookieTest, ExpiryComparesWithTheJarClock) {
    // The same line is accepted or refused depending only on the injected time.
    const std::string line = "Set-Cookie: a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT";
    vesk::http::cookie_jar before_expiry([] { return std::int64_t{1'600'000'000}; });
    before_expiry.set_cookie(url(shop), to_istring(line));
    EXPECT_EQ(contents(before_expiry).size(), 1u);
    vesk::http::cookie_jar after_expiry([] { return std::int64_t{1'623'233'895}; });
    after_expiry.set_cookie(url(shop), to_istring(line));
    EXPECT_TRUE(contents(after_expiry).empty());
}

TEST(SetCookieTest, SurvivesHostileLines) {
    auto jar = fixed_jar();
    const url request(shop);
    const std::string lines[] = {
        "",
        "Set-Cookie",
        "Set-Cookie2",
        "Set-Cookie:",
        "Set-Cookie: \"",
        "Set-Cookie: a=\"",
        "Set-Cookie: ;;;;;",
        "Set-Cookie: =",
        "Set-Cookie: a=1; Port=\"",
        "Set-Cookie: a=1; Domain=.",
        "Set-Cookie: a=1; Domain=..",
        "Set-Cookie: a=1; Path=%",
        "Set-Cookie: a=1; Expires=" + std::string(100'000, '9'),
        "Set-Cookie: " + std::string(100'000, ','),
        "Set-Cookie: a=" + std::string(50'000, '"'),
        std::string("Set-Cookie: a\0b=1", 17),
    };
    for (const auto& line : lines) {
        jar.set_cookie(request, to_istring(line));
    }
    for (const auto& c : jar) {
        EXPECT_FALSE(c.value().empty()) << cookie_test::describe(c);
    }
}

}  // namespace
