#include "vesk/text/istring.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <map>
#include <sstream>
#include <type_traits>

namespace {

TEST(IstringTest, IsADistinctType) {
    static_assert(!std::is_same_v<vesk::istring, std::string>);
    static_assert(!std::is_convertible_v<std::string, vesk::istring>);
    static_assert(!std::is_convertible_v<vesk::istring, std::string>);
    static_assert(std::is_convertible_v<const char*, vesk::istring>);
}

TEST(IstringTest, EqualityIgnoresAsciiCase) {
    EXPECT_EQ(vesk::istring("Content-Type"), vesk::istring("content-TYPE"));
    EXPECT_TRUE(vesk::istring("Host") == "hOST");
    EXPECT_NE(vesk::istring("Host"), vesk::istring("Hosts"));
    // Bytes above 127 have no case.
    EXPECT_NE(vesk::istring("\xC3\xA9"), vesk::istring("\xC3\x89"));
}

struct order_case {
    const char* left;
    const char* right;
    int sign;  // of left.compare(right)
};

TEST(IstringTest, OrdersByLowerCasedBytesShorterFirst) {
    const order_case cases[] = {
        {"abc", "ABCD", -1}, {"ABCD", "abc", 1}, {"abc", "ABC", 0}, {"_", "a", -1}, {"_", "A", -1},
        {"Z", "a", 1},       {"a", "\xE9", -1},  {"", "a", -1},     {"b", "Aa", 1},
    };
    for (const order_case& c : cases) {
        const int got = vesk::istring(c.left).compare(c.right);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.left << " vs " << c.right;
    }
}

TEST(IstringTest, CharactersAfterANulStillCount) {
    using namespace std::string_literals;
    const vesk::istring a("a\0b", 3);
    const vesk::istring b("a\0c", 3);
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
}

TEST(IstringTest, WorksAsMapKey) {
    std::map<vesk::istring, int> headers;
    headers["Content-Length"] = 1;
    headers["content-length"] = 2;
    headers["ACCEPT"] = 3;
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.begin()->first, "accept");
    EXPECT_EQ(headers.at("CONTENT-LENGTH"), 2);
}

TEST(IstringTest, SearchesFoldCase) {
    const vesk::istring host = "WWW.Example.COM";
    EXPECT_EQ(host.find("example"), 4u);
    EXPECT_EQ(host.find('c'), 12u);
    EXPECT_EQ(host.rfind('W'), 2u);
}

TEST(IstringTest, ConversionsCopyBytesUnchanged) {
    const std::string text = "MiXeD\xC3\xA9";
    const vesk::istring folded = vesk::to_istring(text);
    EXPECT_EQ(std::string(folded.data(), folded.size()), text);
    EXPECT_EQ(vesk::to_string(folded), text);
}

TEST(IstringTest, StreamsItsBytes) {
    std::ostringstream out;
    out << vesk::istring("MiXeD") << '|' << std::setw(4) << vesk::istring("a");
    EXPECT_EQ(out.str(), "MiXeD|   a");
}

}  // namespace
