#include "vesk/text/percent_coding.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/text/istring.hpp"

namespace {

struct encode_case {
    std::string text;
    const char* keep;
    std::string encoded;
};

TEST(PercentEncodeTest, Table) {
    using namespace std::string_literals;
    const encode_case cases[] = {
        {"a b/c~", "/", "a%20b/c~"},           {"\xC3\xA9", "", "%C3%A9"},
        {"AZaz09-._~", "", "AZaz09-._~"},      {"a+b=c&d", "", "a%2Bb%3Dc%26d"},
        {"a+b=c&d", "+=", "a+b=c%26d"},        {"%", "", "%25"},
        {"\x00\x7F\xFF"s, "", "%00%7F%FF"},    {"", "", ""},
        {"\xC3\xA9/", "\xC3\xA9/", "%C3%A9/"},  // bytes of 128 and above are never kept
    };
    for (const encode_case& c : cases) {
        EXPECT_EQ(vesk::percent_encode(c.text, c.keep), c.encoded) << c.text;
        EXPECT_EQ(vesk::percent_encode(std::string_view(c.text), c.keep), c.encoded) << c.text;
    }
}

TEST(PercentEncodeTest, IstringGivesAnIstring) {
    const vesk::istring host = "[::1]";
    const vesk::istring same = vesk::percent_encode(host, "[]:");
    EXPECT_EQ(vesk::to_string(same), "[::1]");
    EXPECT_EQ(vesk::to_string(vesk::percent_encode(vesk::istring("a b"), "")), "a%20b");
}

struct decode_case {
    const char* text;
    std::string decoded;
};

TEST(PercentDecodeTest, Table) {
    using namespace std::string_literals;
    const decode_case cases[] = {
        {"%41%2x%", "A2x"}, {"a+b", "a+b"}, {"100%", "100"},
        {"%zz", "zz"},      {"%4", "4"},    {"%c3%A9", "\xC3\xA9"},
        {"%00", "\0"s},     {"%%41", "A"},  {"", ""},
        {"%2", "2"},        {"%%", ""},     {"a%2Fb", "a/b"},
    };
    for (const decode_case& c : cases) {
        EXPECT_EQ(vesk::percent_decode(c.text), c.decoded) << c.text;
        EXPECT_EQ(vesk::percent_decode(std::string(c.text)), c.decoded) << c.text;
        EXPECT_EQ(vesk::to_string(vesk::percent_decode(vesk::istring(c.text))), c.decoded)
            << c.text;
    }
}

TEST(PercentCodingTest, DecodeUndoesEncodeForEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(vesk::percent_decode(vesk::percent_encode(all, "")), all);
}

}  // namespace
