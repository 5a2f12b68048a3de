// vesk::url: parsing into decoded components, composition back to text, navigation, the
// component setters and the defaults the cookie rules rely on.
#include "vesk/url/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
// Readable failure messages for whole-URL comparisons.
void PrintTo(const url& u, std::ostream* out) {
    *out << u.to_string();
}
}  // namespace vesk

namespace {

struct parts {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::uint16_t port;
    std::string path;
    vesk::parameters query;
    std::string fragment;
};

void expect_parts(const vesk::url& u, const parts& p, const std::string& label) {
    EXPECT_EQ(vesk::to_string(u.scheme()), p.scheme) << label;
    EXPECT_EQ(u.user(), p.user) << label;
    EXPECT_EQ(u.password(), p.password) << label;
    EXPECT_EQ(vesk::to_string(u.host()), p.host) << label;
    EXPECT_EQ(u.port_text(), std::to_string(p.port)) << label;
    EXPECT_EQ(u.path(), p.path) << label;
    EXPECT_EQ(u.query(), p.query) << label;
    EXPECT_EQ(u.fragment(), p.fragment) << label;
}

struct parse_case {
    const char* name;
    std::string text;
    parts expected;
    std::string printed;
};

const parse_case parse_cases[] = {
    {"full URL normalised",
     "HTTP://h:8080/a/./b/../c?x=1&y=%41#Top",
     {"http", "", "", "h", 8080, "/a/c", {{"x", "1"}, {"y", "A"}}, "Top"},
     "http://h:8080/a/c?x=1&y=A#Top"},
    {"host letters lower, path letters kept",
     "https://WWW.Example.COM/Some/Path",
     {"https", "", "", "www.example.com", 0, "/Some/Path", {}, ""},
     "https://www.example.com/Some/Path"},
    {"user and password decoded, encoded again",
     "ftp://us%65r:p%40ss%3Aw@host/",
     {"ftp", "user", "p@ss:w", "host", 0, "/", {}, ""},
     "ftp://user:p%40ss%3Aw@host/"},
    {"user without password prints without colon",
     "http://bob@h/",
     {"http", "bob", "", "h", 0, "/", {}, ""},
     "http://bob@h/"},
    {"empty password after colon",
     "http://bob:@h/",
     {"http", "bob", "", "h", 0, "/", {}, ""},
     "http://bob@h/"},
    {"password without user is not printed",
     "http://:secret@h/",
     {"http", "", "secret", "h", 0, "/", {}, ""},
     "http://h/"},
    {"at sign splits at the first one",
     "http://a@b@h/",
     {"http", "a", "", "b@h", 0, "/", {}, ""},
     "http://a@b%40h/"},
    {"IPv6 literal with port",
     "http://[::1]:8443/",
     {"http", "", "", "[::1]", 8443, "/", {}, ""},
     "http://[::1]:8443/"},
    {"IPv6 literal lower-cased",
     "http://[FE80::A]/x",
     {"http", "", "", "[fe80::a]", 0, "/x", {}, ""},
     "http://[fe80::a]/x"},
    {"IPv6 without closing bracket",
     "http://[::1/x",
     {"http", "", "", "[::1", 0, "/x", {}, ""},
     "http://[::1/x"},
    {"character after bracket skipped whatever it is",
     "http://[::1]x81/",
     {"http", "", "", "[::1]", 81, "/", {}, ""},
     "http://[::1]:81/"},
    {"IPv6 with only the skipped character after the bracket",
     "http://[::1]:",
     {"http", "", "", "[::1]", 0, "/", {}, ""},
     "http://[::1]/"},
    {"user information before an IPv6 literal",
     "http://u:p@[::1]:80/",
     {"http", "u", "p", "[::1]", 80, "/", {}, ""},
     "http://u:p@[::1]:80/"},
    {"IPv6 with bracket at the end",
     "http://[::1]",
     {"http", "", "", "[::1]", 0, "/", {}, ""},
     "http://[::1]/"},
    {"no slash after authority: query belongs to host",
     "http://h?q=1",
     {"http", "", "", "h?q=1", 0, "/", {}, ""},
     "http://h%3Fq%3D1/"},
    {"no slash after authority: the port reader stops at the question mark",
     "http://h:8080?x",
     {"http", "", "", "h", 8080, "/", {}, ""},
     "http://h:8080/"},
    {"no slash after authority: fragment belongs to host",
     "http://h#f",
     {"http", "", "", "h#f", 0, "/", {}, ""},
     "http://h%23f/"},
    {"no path", "http://h", {"http", "", "", "h", 0, "/", {}, ""}, "http://h/"},
    {"port with trailing garbage",
     "http://h:80abc/",
     {"http", "", "", "h", 80, "/", {}, ""},
     "http://h:80/"},
    {"unreadable port", "http://h:x/", {"http", "", "", "h", 0, "/", {}, ""}, "http://h/"},
    {"negative port", "http://h:-80/", {"http", "", "", "h", 0, "/", {}, ""}, "http://h/"},
    {"port above 65535 saturates",
     "http://h:99999/",
     {"http", "", "", "h", 65535, "/", {}, ""},
     "http://h:65535/"},
    {"empty port", "http://h:/", {"http", "", "", "h", 0, "/", {}, ""}, "http://h/"},
    {"colon without scheme slashes is a path",
     "mailto:x",
     {"", "", "", "", 0, "/mailto:x", {}, ""},
     "/mailto%3Ax"},
    {"bare word is a path", "localhost", {"", "", "", "", 0, "/localhost", {}, ""}, "/localhost"},
    {"plus ends the scheme run",
     "svn+ssh://h/",
     {"", "", "", "", 0, "/svn+ssh:/h/", {}, ""},
     "/svn%2Bssh%3A/h/"},
    {"encoded slash separates segments",
     "http://h/a%2Fb/%2e%2e/c",
     {"http", "", "", "h", 0, "/a/c", {}, ""},
     "http://h/a/c"},
    {"repeated slashes collapse",
     "http://h//a///b//",
     {"http", "", "", "h", 0, "/a/b/", {}, ""},
     "http://h/a/b/"},
    {"dot segments above the root dropped",
     "http://h/../../a",
     {"http", "", "", "h", 0, "/a", {}, ""},
     "http://h/a"},
    {"fragment minus one more hash",
     "http://h/p##x",
     {"http", "", "", "h", 0, "/p", {}, "x"},
     "http://h/p#x"},
    {"fragment decoded, then one leading hash dropped",
     "/p#%23%23y",
     {"", "", "", "", 0, "/p", {}, "#y"},
     "/p#%23y"},
    {"question mark inside fragment",
     "/p#a?b=1",
     {"", "", "", "", 0, "/p", {}, "a?b=1"},
     "/p#a%3Fb%3D1"},
    {"reference alone", "a/b?x=1#f", {"", "", "", "", 0, "/a/b", {{"x", "1"}}, "f"}, "/a/b?x=1#f"},
    {"empty text", "", {"", "", "", "", 0, "/", {}, ""}, "/"},
    {"scheme without host prints as path",
     "http:///x",
     {"http", "", "", "", 0, "/x", {}, ""},
     "/x"},
    {"empty scheme", "://h/x", {"", "", "", "h", 0, "/x", {}, ""}, "/x"},
    {"path bytes encoded on output",
     "http://h/a b/\xC3\xA9?k=a b",
     {"http", "", "", "h", 0, "/a b/\xC3\xA9", {{"k", "a b"}}, ""},
     "http://h/a%20b/%C3%A9?k=a%20b"},
    {"invalid escape in path dropped",
     "http://h/100%/%zz",
     {"http", "", "", "h", 0, "/100/zz", {}, ""},
     "http://h/100/zz"},
    {"escaped host decoded and lower-cased",
     "http://%41b.c/",
     {"http", "", "", "ab.c", 0, "/", {}, ""},
     "http://ab.c/"},
    {"empty query after question mark",
     "http://h/p?",
     {"http", "", "", "h", 0, "/p", {}, ""},
     "http://h/p"},
};

TEST(UrlTest, ParsesIntoPartsAndPrintsBack) {
    for (const auto& c : parse_cases) {
        const vesk::url u(c.text);
        expect_parts(u, c.expected, std::string(c.name) + ": " + c.text);
        EXPECT_EQ(u.to_string(), c.printed) << c.name;
    }
}

TEST(UrlTest, DefaultIsRootPath) {
    const vesk::url u;
    expect_parts(u, {"", "", "", "", 0, "/", {}, ""}, "default");
    EXPECT_EQ(u.to_string(), "/");
    EXPECT_EQ(u.port(), 0);
    EXPECT_EQ(u, vesk::url(""));
}

TEST(UrlTest, PrintedTextParsesBackToTheSameUrl) {
    for (const auto& c : parse_cases) {
        const vesk::url u(c.text);
        if (u.scheme().empty() || u.host().empty() || (u.user().empty() && !u.password().empty())) {
            continue;  // printed without authority, or without its password
        }
        EXPECT_EQ(vesk::url(u.to_string()), u) << c.name;
    }
}

TEST(UrlTest, SchemeGivesTheDefaultPort) {
    struct {
        const char* text;
        std::uint16_t port;
        const char* port_text;
    } const cases[] = {
        {"http://h/", 80, "0"},  {"HTTPS://h/", 443, "0"},          {"ftp://h/", 21, "0"},
        {"gopher://h/", 0, "0"}, {"https://h:8443/", 8443, "8443"}, {"h/", 0, "0"},
    };
    for (const auto& c : cases) {
        const vesk::url u(c.text);
        EXPECT_EQ(u.port(), c.port) << c.text;
        EXPECT_EQ(u.port_text(), c.port_text) << c.text;
    }
}

TEST(UrlTest, EffectiveHostAddsLocalToADotlessName) {
    struct {
        const char* host;
        const char* effective;
    } const cases[] = {
        {"shop.example.com", "shop.example.com"},
        {"myhost", "myhost.local"},
        {"localhost", "localhost"},
        {"LocalHost", "localhost"},  // stored lower case
        {"", ".local"},
        {"[::1]", "[::1].local"},
        {"127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        vesk::url u;
        u.set_host(std::string(c.host));
        EXPECT_EQ(vesk::to_string(u.effective_host()), c.effective) << c.host;
    }
}

struct navigate_case {
    std::string from;
    std::string to;
    std::string result;
};

const navigate_case navigate_cases[] = {
    {"http://h/a/b", "c", "http://h/a/c"},
    {"http://h/a/b", "/c", "http://h/c"},
    {"http://h/a/b", "../c", "http://h/c"},
    {"http://h/a/b", "?q=1", "http://h/a/?q=1"},
    {"http://h/a/b", "//g/x", "http://h/g/x"},
    {"http://h/a/b", "", "http://h/a/"},
    {"http://h/a/b", "#f", "http://h/a/#f"},
    {"http://h/a/b?x=1", "#f", "http://h/a/#f"},
    {"http://h/a/b", "c#f?x", "http://h/a/c#f%3Fx"},
    {"http://h/a/b", "%2Fc", "http://h/c"},
    {"http://h/a/b?old=1#old", "c", "http://h/a/c"},
    {"http://h/a/b/", "c/./d/../e", "http://h/a/b/c/e"},
    {"http://h/a/b", "../../../c", "http://h/c"},
    {"http://h/a/b", "%2e%2e/c%20d", "http://h/c%20d"},
    {"http://u:p@h:81/a/b", "c?x=%41", "http://u:p@h:81/a/c?x=A"},
    {"http://h/a/b", "https://other:8443/z?y=2#g", "https://other:8443/z?y=2#g"},
    {"http://u@h/a/b", "ftp://g/", "ftp://g/"},
    {"http://h/a/b", "mailto:x", "http://h/a/mailto%3Ax"},
    {"http://h/a/b", "c##f", "http://h/a/c#f"},
};

TEST(UrlTest, NavigatesToRelativeReferences) {
    for (const auto& c : navigate_cases) {
        vesk::url u(c.from);
        u.navigate(c.to);
        EXPECT_EQ(u.to_string(), c.result) << c.from << " -> " << c.to;
    }
}

TEST(UrlTest, NavigatingToAnAbsoluteUrlReplacesEveryField) {
    vesk::url u("http://user:pw@h:81/a?x=1#f");
    u.navigate("https://g/");
    EXPECT_EQ(u, vesk::url("https://g/"));
    EXPECT_EQ(u.user(), "");
    EXPECT_EQ(u.port_text(), "0");
}

TEST(UrlTest, ComposesAuthorityAndRequestTarget) {
    const vesk::url u("http://us%20er:p%40ss@[::1]:8080/a%20b/c?k=v#frag");
    EXPECT_EQ(u.userinfo(), "us%20er:p%40ss");
    EXPECT_EQ(u.hostport(), "[::1]:8080");
    EXPECT_EQ(u.authority(), "us%20er:p%40ss@[::1]:8080");
    EXPECT_EQ(u.request_target(true), "/a%20b/c?k=v#frag");
    EXPECT_EQ(u.request_target(false), "a%20b/c?k=v#frag");
    EXPECT_EQ(u.path(false), "a b/c");
    EXPECT_EQ(u.query_string(), "k=v");

    const vesk::url bare("/p");
    EXPECT_EQ(bare.userinfo(), "");
    EXPECT_EQ(bare.hostport(), "");
    EXPECT_EQ(bare.authority(), "");

    vesk::url user_only;
    user_only.set_user("u");
    EXPECT_EQ(user_only.userinfo(), "u");
    EXPECT_EQ(user_only.authority(), "") << "no host, no authority";
}

TEST(UrlTest, SettersStoreWithoutDecoding) {
    vesk::url u;
    u.set_scheme(std::string("HTTPS"));
    u.set_host(std::string("Ex%41mple.ORG"));
    u.set_user("a%40b");
    u.set_password("p:w");
    u.set_port(std::string("8443"));
    u.set_path("x/%2e%2e/./y");
    u.set_fragment("#top");
    u.set_query("b=2&a=1");
    EXPECT_EQ(vesk::to_string(u.scheme()), "https");
    EXPECT_EQ(vesk::to_string(u.host()), "ex%41mple.org");
    EXPECT_EQ(u.user(), "a%40b");
    EXPECT_EQ(u.password(), "p:w");
    EXPECT_EQ(u.port(), 8443);
    EXPECT_EQ(u.path(), "/x/%2e%2e/y");
    EXPECT_EQ(u.fragment(), "top");
    EXPECT_EQ(u.to_string(),
              "https://a%2540b:p%3Aw@ex%2541mple.org:8443/x/%252e%252e/y?a=1&b=2#top");

    u.set_scheme(vesk::istring("FTP"));
    u.set_host(vesk::istring("HOST"));
    EXPECT_EQ(vesk::to_string(u.scheme()), "ftp");
    EXPECT_EQ(vesk::to_string(u.host()), "host");

    u.set_port(std::uint16_t{21});
    EXPECT_EQ(u.port_text(), "21");
    u.set_port(std::string("none"));
    EXPECT_EQ(u.port_text(), "0");
    u.set_fragment("##two");
    EXPECT_EQ(u.fragment(), "#two");

    u.set_query(vesk::parameters{{"z", "1"}});
    EXPECT_EQ(u.query_string(), "z=1");
    u.query()["y"] = "2";
    EXPECT_EQ(u.query_string(), "y=2&z=1");
}

TEST(UrlTest, PathSettersResolveRelativePaths) {
    vesk::url u("http://h/a/b/c");
    u.set_relative_path("../d");
    EXPECT_EQ(u.path(), "/a/d");
    u.set_relative_path("/x/y");
    EXPECT_EQ(u.path(), "/x/y");
    u.set_relative_path("");
    EXPECT_EQ(u.path(), "/x/");
    u.set_path("");
    EXPECT_EQ(u.path(), "/");
    u.set_path("/a/b/..");
    EXPECT_EQ(u.path(), "/a/");
    u.set_path("..");
    EXPECT_EQ(u.path(), "/");
}

TEST(UrlTest, AuthoritySettersDecode) {
    vesk::url u("http://h/p");
    u.set_authority("a%3Ab:c%40d@Host%2Eexample:81");
    EXPECT_EQ(u.user(), "a:b");
    EXPECT_EQ(u.password(), "c@d");
    EXPECT_EQ(vesk::to_string(u.host()), "host.example");
    EXPECT_EQ(u.port(), 81);
    EXPECT_EQ(u.path(), "/p");

    u.set_authority("other");
    EXPECT_EQ(u.user(), "");
    EXPECT_EQ(u.password(), "");
    EXPECT_EQ(vesk::to_string(u.host()), "other");
    EXPECT_EQ(u.port_text(), "0");

    u.set_userinfo("only");
    EXPECT_EQ(u.user(), "only");
    EXPECT_EQ(u.password(), "");
    u.set_hostport("[::2]:9");
    EXPECT_EQ(vesk::to_string(u.host()), "[::2]");
    EXPECT_EQ(u.port(), 9);
}

TEST(UrlTest, CopiesAreIndependent) {
    vesk::url a("http://h/a?x=1");
    vesk::url b = a;
    b.navigate("b?y=2");
    EXPECT_EQ(a.to_string(), "http://h/a?x=1");
    EXPECT_EQ(b.to_string(), "http://h/b?y=2");
}

}  // namespace
