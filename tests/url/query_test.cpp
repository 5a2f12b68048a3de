// Query strings: the reader's separator, escape and storage rules, and the writer's encoding.
#include "vesk/url/query.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct parse_case {
    const char* name;
    std::string text;
    vesk::parameters expected;
};

const parse_case parse_cases[] = {
    {"empty text", "", {}},
    {"one pair", "a=1", {{"a", "1"}}},
    {"leading question mark skipped once", "?a=1", {{"a", "1"}}},
    {"second question mark is part of the name", "??a=1", {{"?a", "1"}}},
    {"empty pair stored with empty name", "a=1&&b=2", {{"", ""}, {"a", "1"}, {"b", "2"}}},
    {"trailing separator stores nothing more", "a=1&", {{"a", "1"}}},
    {"separator alone stores an empty pair", "&", {{"", ""}}},
    {"html-escaped trailing separator", "a=1&amp;", {{"a", "1"}}},
    {"html-escaped separator", "a=1&amp;b=2", {{"a", "1"}, {"b", "2"}}},
    {"amp without semicolon is a name", "a=1&ampb=2", {{"a", "1"}, {"ampb", "2"}}},
    {"later equals signs belong to the value", "a=b=c", {{"a", "b=c"}}},
    {"name alone", "k", {{"k", ""}}},
    {"name with empty value", "k=", {{"k", ""}}},
    {"repeated name keeps the last value", "a=1&a=2", {{"a", "2"}}},
    {"escapes in name and value", "%41%62=%3d%26", {{"Ab", "=&"}}},
    {"escaped separators do not split", "a=x%26y%3Dz", {{"a", "x&y=z"}}},
    {"plus stays plus", "a=b+c", {{"a", "b+c"}}},
    {"lone percent is ordinary", "a=100%", {{"a", "100%"}}},
    {"percent with one hex digit is ordinary", "a=%4", {{"a", "%4"}}},
    {"percent with non-hex is ordinary", "a=%zz&b=%4g", {{"a", "%zz"}, {"b", "%4g"}}},
    {"stops at fragment", "a=1#b=2", {{"a", "1"}}},
    {"fragment cuts an escape short", "a=%2#1", {{"a", "%2"}}},
    {"fragment right at the start", "#a=1", {}},
    {"last pair without name dropped", "a=1&=x", {{"a", "1"}}},
    {"pair without name kept before a separator", "=x&a=1", {{"", "x"}, {"a", "1"}}},
    {"escaped NUL byte", "a=%00", {{"a", std::string(1, '\0')}}},
    {"bytes above 127 unchanged", "n=\xC3\xA9", {{"n", "\xC3\xA9"}}},
    {"ampersand at the very end reads amp", "a=1&am", {{"a", "1"}, {"am", ""}}},
};

TEST(QueryTest, ParseGivesTheExpectedFields) {
    for (const auto& c : parse_cases) {
        EXPECT_EQ(vesk::parse_query(c.text), c.expected) << c.name << ": " << c.text;
    }
}

struct encode_case {
    const char* name;
    vesk::parameters fields;
    std::string expected;
};

const encode_case encode_cases[] = {
    {"empty map", {}, ""},
    {"map order, empty value as name alone", {{"k", ""}, {"a b", "x&y"}}, "a%20b=x%26y&k"},
    {"unreserved characters kept", {{"a-._~", "Z9-._~"}}, "a-._~=Z9-._~"},
    {"reserved characters encoded",
     {{"n", "/?#[]@!$'()*+,;=:"}},
     "n=%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2B%2C%3B%3D%3A"},
    {"bytes above 127 encoded upper-case", {{"t", "\xC3\xA9"}}, "t=%C3%A9"},
    {"empty name", {{"", "v"}}, "=v"},
    {"form fields in byte order",
     {{"title", "My film"}, {"tags", "a,b"}, {"filesize", "10"}, {"description", ""}},
     "description&filesize=10&tags=a%2Cb&title=My%20film"},
};

TEST(QueryTest, EncodeGivesTheExpectedText) {
    for (const auto& c : encode_cases) {
        EXPECT_EQ(vesk::encode_query(c.fields), c.expected) << c.name;
    }
}

// What the writer produces, the reader gives back, for any bytes with a non-empty name.
TEST(QueryTest, EncodedFieldsParseBackUnchanged) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const vesk::parameters fields{{all, all}, {"%41", "&amp;"}, {"empty", ""}, {"=", "="}};
    EXPECT_EQ(vesk::parse_query(vesk::encode_query(fields)), fields);
}

}  // namespace
