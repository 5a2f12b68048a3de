// The jar: store with identity and lazy purge, matching, find, the Cookie header and the
// purging iterator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/http/cookie_test_support.hpp"
#include "vesk/http/cookie_jar.hpp"

namespace {

using cookie_test::contents;
using cookie_test::fixed_now;
using cookie_test::make_cookie;
using vesk::to_istring;
using vesk::url;
using vesk::http::cookie;
using vesk::http::cookie_jar;

// A jar whose clock the test moves.
class CookieJarTest : public ::testing::Test {
  protected:
    std::int64_t now = fixed_now;
    cookie_jar jar{[this] { return now; }};
};

TEST_F(CookieJarTest, DollarNamesAreNotStored) {
    jar.store(make_cookie("$Path", "1", "example.com", "/"));
    EXPECT_TRUE(contents(jar).empty());
}

TEST_F(CookieJarTest, SameIdentityReplacesInPlace) {
    jar.store(make_cookie("a", "1", ".example.com", "/"));
    jar.store(make_cookie("b", "1", "example.com", "/"));
    jar.store(make_cookie("A", "2", "example.com", "/"));
    EXPECT_EQ(contents(jar), (std::vector<std::string>{"A=2 netscape example.com / 0",
                                                       "b=1 netscape example.com / 0"}));
}

TEST_F(CookieJarTest, DeadCookiesRemoveTheirNamesake) {
    jar.store(make_cookie("a", "1", "example.com", "/"));
    jar.store(make_cookie("b", "1", "example.com", "/"));
    jar.store(make_cookie("a", "", "example.com", "/"));
    jar.store(make_cookie("b", "2", "example.com", "/", fixed_now - 1));
    jar.store(make_cookie("c", "", "example.com", "/"));
    EXPECT_TRUE(contents(jar).empty());
}

TEST_F(CookieJarTest, StoreRemovesCookiesThatDiedOnTheWay) {
    jar.store(make_cookie("old", "1", "example.com", "/", fixed_now + 10));
    jar.store(make_cookie("a", "1", "example.com", "/"));
    now += 11;
    // Replacing "a" walks past the expired "old" and removes it.
    jar.store(make_cookie("a", "2", "example.com", "/"));
    EXPECT_EQ(contents(jar), (std::vector<std::string>{"a=2 netscape example.com / 0"}));
}

TEST_F(CookieJarTest, MostSpecificCookieOfANameIsSent) {
    const url request("http://shop.example.com/dir/page");
    jar.store(make_cookie("A", "parent", ".example.com", "/"));
    jar.store(make_cookie("a", "host", "shop.example.com", "/"));
    jar.store(make_cookie("p", "root", "shop.example.com", "/"));
    jar.store(make_cookie("p", "dir", "shop.example.com", "/dir"));
    jar.store(make_cookie("t", "first", ".shop.example.com", "/"));
    jar.store(make_cookie("T", "second", "shop.example.com", "/"));  // same identity: replaces

    const auto sent = jar.matching(request, false);
    std::vector<std::string> got;
    for (const auto& [name, c] : sent) {
        got.push_back(vesk::to_string(name) + "=" + c.get().value());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a=host", "p=dir", "T=second"}));

    // The survivor's spelling of the name is the key.
    jar.store(make_cookie("Z", "short", ".example.com", "/"));
    jar.store(make_cookie("z", "long", "shop.example.com", "/"));
    const auto again = jar.matching(request, false);
    const auto z = again.find(to_istring("Z"));
    ASSERT_NE(z, again.end());
    EXPECT_EQ(vesk::to_string(z->first), "z");
    EXPECT_EQ(z->second.get().value(), "long");
}

TEST_F(CookieJarTest, MatchingAndFindPickTheLongestMatchingPath) {
    const url request("http://shop.example.com/dir");
    jar.store(make_cookie("a", "first", "shop.example.com", "/d"));
    jar.store(make_cookie("a", "second", "shop.example.com", "/x"));   // never matches
    jar.store(make_cookie("a", "third", ".hop.example.com", "/"));     // no match either
    jar.store(make_cookie("a", "fourth", ".shop.example.com", "/e"));  // other path, same length
    jar.store(make_cookie("a", "fifth", "shop.example.com", "/di"));
    jar.store(make_cookie("a", "sixth", "shop.example.com", "/dx"));
    EXPECT_EQ(jar.matching(request, false).at(to_istring("a")).get().value(), "fifth");
    const cookie* found = jar.find(request, to_istring("A"), false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value(), "fifth");
}

TEST_F(CookieJarTest, FindPrefersLongerDomainThenLongerPath) {
    const url request("http://shop.example.com/dir/page");
    jar.store(make_cookie("a", "parent", ".example.com", "/dir/page"));
    jar.store(make_cookie("a", "host", "shop.example.com", "/"));
    jar.store(make_cookie("a", "deeper", "shop.example.com", "/dir"));
    jar.store(make_cookie("a", "other", "shop.example.com", "/elsewhere"));
    const cookie* found = jar.find(request, to_istring("a"), false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value(), "deeper");
    EXPECT_EQ(jar.find(request, to_istring("b"), false), nullptr);
}

TEST_F(CookieJarTest, ScriptableOnlyLeavesHttpOnlyCookiesOut) {
    const url request("http://example.com/");
    cookie hidden = make_cookie("a", "hidden", "example.com", "/");
    hidden.set_scriptable(false);
    jar.store(hidden);
    jar.store(make_cookie("b", "open", "example.com", "/"));
    EXPECT_EQ(jar.matching(request, true).size(), 1u);
    EXPECT_EQ(jar.matching(request, false).size(), 2u);
    EXPECT_EQ(jar.find(request, to_istring("a"), true), nullptr);
    EXPECT_NE(jar.find(request, to_istring("a"), false), nullptr);
    // The header carries HttpOnly cookies.
    EXPECT_NE(jar.cookie_header(request).find("a=hidden"), std::string::npos);
}

TEST_F(CookieJarTest, CookieHeaderForm) {
    cookie a = make_cookie("a", "1", ".example.com", "/");
    cookie b = make_cookie("b", "x y", "shop.example.com", "/dir");
    b.set_ports({8080, 80});
    b.set_kind(vesk::http::cookie_kind::rfc2965);
    jar.store(b);
    jar.store(a);
    EXPECT_EQ(jar.cookie_header(url("http://shop.example.com/dir/page")),
              "$Version=1; a=1; $Path=/; $Domain=\".example.com\"; b=\"x y\"; $Path=/dir; "
              "$Domain=\"shop.example.com\"; $Port=\"80,8080\"");
    EXPECT_EQ(jar.cookie_header(url("http://other.com/")), "");
}

TEST_F(CookieJarTest, CookieHeaderQuotesOnlySeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"x,y", "\"x,y\""}, {"x;y", "\"x;y\""}, {"x y", "\"x y\""},
        {"x\"y", "x\"y"},   {"x=y", "x=y"},     {"x\ty", "x\ty"},
    };
    for (const auto& [value, sent] : cases) {
        jar.clear();
        jar.store(make_cookie("a", value, "example.com", "/"));
        EXPECT_EQ(jar.cookie_header(url("http://example.com/")),
                  std::string("$Version=1; a=") + sent + "; $Path=/; $Domain=\"example.com\"");
    }
}

TEST_F(CookieJarTest, CookiesThatWouldBreakTheHeaderLineAreNotSent) {
    const url request("http://example.com/");
    jar.store(make_cookie("a", "x\r\nX-Injected: 1", "example.com", "/"));
    jar.store(make_cookie("b", "1", "example.com", "/"));
    jar.store(make_cookie("c", "1", "example.com\n", "/"));
    cookie nul_name = make_cookie("d", "1", "example.com", "/");
    nul_name.set_name(vesk::istring("d\0e", 3));
    jar.store(nul_name);
    cookie nul_value = make_cookie("f", "1", "example.com", "/");
    nul_value.set_raw_value(std::string("1\0;g=2", 5));
    jar.store(nul_value);
    EXPECT_EQ(jar.cookie_header(request), "$Version=1; b=1; $Path=/; $Domain=\"example.com\"");
    EXPECT_EQ(jar.matching(request, false).size(), 1u);

    // A decoded Path can carry a line break too.
    auto received = cookie_test::fixed_jar();
    const url odd("http://example.com/%0D%0AX:%20y/page");
    received.set_cookie(odd, to_istring("Set-Cookie: p=1; Path=/%0D%0AX:%20y"));
    EXPECT_EQ(contents(received).size(), 1u);  // stored, but never sent
    EXPECT_TRUE(received.matching(odd, false).empty());
    EXPECT_EQ(received.cookie_header(odd), "");
}

TEST_F(CookieJarTest, EveryLookupPurgesExpiredCookiesEverywhere) {
    const url unrelated("http://unrelated.org/");
    for (int round = 0; round < 3; ++round) {
        jar.clear();
        jar.store(make_cookie("gone", "1", "example.com", "/", now + 5));
        jar.store(make_cookie("kept", "1", "example.com", "/"));
        now += 10;
        switch (round) {
            case 0:
                (void)jar.cookie_header(unrelated);
                break;
            case 1:
                (void)jar.matching(unrelated, false);
                break;
            case 2:
                (void)jar.find(unrelated, to_istring("x"), false);
                break;
        }
        // Moving the clock back shows the cookie was removed, not just hidden.
        now -= 10;
        EXPECT_EQ(contents(jar), (std::vector<std::string>{"kept=1 netscape example.com / 0"}))
            << round;
    }
}

TEST_F(CookieJarTest, IterationRemovesDeadCookies) {
    jar.store(make_cookie("a", "1", "example.com", "/", now + 5));
    jar.store(make_cookie("b", "1", "example.com", "/"));
    jar.store(make_cookie("c", "1", "example.com", "/", now + 5));
    jar.store(make_cookie("d", "1", "example.com", "/", now + 5));
    now += 10;
    std::vector<std::string> names;
    for (auto it = jar.begin(); it != jar.end(); it++) {
        names.push_back(vesk::to_string(it->name()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"b"});
    now -= 10;
    EXPECT_EQ(contents(jar).size(), 1u);
    jar.clear();
    EXPECT_EQ(jar.begin(), jar.end());
}

TEST_F(CookieJarTest, SetCookieThenHeaderRoundTrip) {
    const url page("https://shop.example.com/dir/page");
    jar.set_cookie(page, to_istring("Set-Cookie: sid=abc; Path=/; Secure; HttpOnly"));
    jar.set_cookie(page, to_istring("Set-Cookie: lang=en; Domain=example.com; Path=/"));
    EXPECT_EQ(jar.cookie_header(page),
              "$Version=1; lang=en; $Path=/; $Domain=\".example.com\"; sid=abc; $Path=/; "
              "$Domain=\"shop.example.com\"");
    EXPECT_EQ(jar.cookie_header(url("http://shop.example.com/")),
              "$Version=1; lang=en; $Path=/; $Domain=\".example.com\"");
}

// Names of the form c<n>, so each is a cookie of its own.
std::string numbered(std::size_t n) {
    return "c" + std::to_string(n);
}

TEST_F(CookieJarTest, ACookieLargerThanTheLimitIsRefusedWhole) {
    using vesk::http::max_cookie_bytes;
    jar.store(make_cookie("a", "old", "example.com", "/"));
    // Name, value, path and domain count: "a" + value + "/" + "example.com".
    const std::size_t fixed = 1 + 1 + std::string("example.com").size();
    jar.store(make_cookie("a", std::string(max_cookie_bytes - fixed + 1, 'x').c_str(),
                          "example.com", "/"));
    EXPECT_EQ(contents(jar), (std::vector<std::string>{"a=old netscape example.com / 0"}));
    const std::string fits(max_cookie_bytes - fixed, 'y');
    jar.store(make_cookie("a", fits.c_str(), "example.com", "/"));
    ASSERT_EQ(contents(jar).size(), 1U);
    EXPECT_EQ(contents(jar).front(), "a=" + fits + " netscape example.com / 0");
}

TEST_F(CookieJarTest, ADomainsOldestCookieMakesWayPastThePerDomainLimit) {
    using vesk::http::max_cookies_per_domain;
    jar.store(make_cookie("other", "1", "other.com", "/"));
    for (std::size_t n = 0; n < max_cookies_per_domain; ++n) {
        // A leading "." makes no domain of its own.
        jar.store(
            make_cookie(numbered(n).c_str(), "1", n % 2 ? ".example.com" : "example.com", "/"));
    }
    // Replacing a stored cookie adds none.
    jar.store(make_cookie(numbered(7).c_str(), "2", "example.com", "/"));
    ASSERT_EQ(contents(jar).size(), max_cookies_per_domain + 1);
    jar.store(make_cookie("newest", "1", "EXAMPLE.com", "/"));
    jar.store(make_cookie("newer", "1", "example.com", "/"));
    const auto kept = contents(jar);
    ASSERT_EQ(kept.size(), max_cookies_per_domain + 1);
    EXPECT_EQ(kept.front(), "other=1 netscape other.com / 0");
    EXPECT_EQ(kept[1], "c2=1 netscape example.com / 0");
    EXPECT_EQ(kept.back(), "newer=1 netscape example.com / 0");
}

TEST_F(CookieJarTest, TheJarsOldestCookieMakesWayPastTheTotalLimit) {
    using vesk::http::max_cookies;
    for (std::size_t n = 0; n < max_cookies; ++n) {
        const std::string domain = "d" + std::to_string(n % 100) + ".example.com";
        jar.store(make_cookie(numbered(n).c_str(), "1", domain.c_str(), "/"));
    }
    jar.store(make_cookie("newest", "1", "example.org", "/"));
    const auto kept = contents(jar);
    ASSERT_EQ(kept.size(), max_cookies);
    EXPECT_EQ(kept.front(), "c1=1 netscape d1.example.com / 0");
    EXPECT_EQ(kept.back(), "newest=1 netscape example.org / 0");
}

}  // namespace
