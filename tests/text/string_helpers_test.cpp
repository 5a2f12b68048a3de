#include "vesk/text/string_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/text/istring.hpp"

namespace {

constexpr std::size_t npos = std::string::npos;

struct position_case {
    const char* text;
    std::size_t pos;
    const char* left;
    const char* right;
};

TEST(StringHelpersTest, LeftOfAndRightOf) {
    const position_case cases[] = {
        {"abc", npos, "abc", ""}, {"abc", npos - 1, "abc", ""},
        {"a:", 1, "a", ""},       {"a:b", 1, "a", "b"},
        {"", 0, "", ""},          {"", npos, "", ""},
        {"abc", 0, "", "bc"},     {"abc", 2, "ab", ""},
        {"abc", 7, "abc", ""},
    };
    for (const position_case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(vesk::left_of(text, c.pos), c.left) << c.text << " at " << c.pos;
        EXPECT_EQ(vesk::right_of(text, c.pos), c.right) << c.text << " at " << c.pos;
        EXPECT_EQ(vesk::left_of(c.text, c.pos), c.left) << c.text << " at " << c.pos;
        EXPECT_EQ(vesk::right_of(c.text, c.pos), c.right) << c.text << " at " << c.pos;
        EXPECT_EQ(vesk::left_of(vesk::istring(c.text), c.pos), c.left);
        EXPECT_EQ(vesk::right_of(vesk::istring(c.text), c.pos), c.right);
    }
}

TEST(StringHelpersTest, SplittingAtASearchResult) {
    const std::string with = "host:8080";
    const std::string without = "host";
    EXPECT_EQ(vesk::left_of(with, with.find(':')), "host");
    EXPECT_EQ(vesk::right_of(with, with.find(':')), "8080");
    EXPECT_EQ(vesk::left_of(without, without.find(':')), "host");
    EXPECT_EQ(vesk::right_of(without, without.find(':')), "");
}

TEST(StringHelpersTest, StartsAndEndsWith) {
    const std::string text = "Set-Cookie2";
    EXPECT_TRUE(vesk::starts_with(text, 'S'));
    EXPECT_FALSE(vesk::starts_with(text, 's'));
    EXPECT_TRUE(vesk::ends_with(text, '2'));
    EXPECT_FALSE(vesk::starts_with(std::string(), '\0'));
    EXPECT_FALSE(vesk::ends_with("", 'a'));
    EXPECT_TRUE(vesk::starts_with(text, "Set-Cookie"));
    EXPECT_FALSE(vesk::starts_with(text, "set-cookie"));
    EXPECT_TRUE(vesk::ends_with(text, std::string("ie2")));
    EXPECT_FALSE(vesk::ends_with(text, "Set-Cookie22"));
    EXPECT_TRUE(vesk::starts_with(text, ""));
    EXPECT_TRUE(vesk::ends_with("abc", "bc"));

    const vesk::istring name = "Set-Cookie2";
    EXPECT_TRUE(vesk::starts_with(name, "set-cookie"));
    EXPECT_TRUE(vesk::starts_with(name, 's'));
    EXPECT_TRUE(vesk::ends_with(name, vesk::istring("COOKIE2")));
    EXPECT_TRUE(vesk::ends_with(name, std::string("cookie2")));
    EXPECT_FALSE(vesk::ends_with(name, "xcookie2x"));
}

TEST(StringHelpersTest, DropLast) {
    std::string text = "abc";
    EXPECT_EQ(vesk::drop_last(text, 0), "abc");
    EXPECT_EQ(vesk::drop_last(text, 1), "ab");
    EXPECT_EQ(vesk::drop_last(text, 5), "");
    std::string other = "abc";
    EXPECT_EQ(vesk::drop_last(other, npos), "");
}

TEST(StringHelpersTest, Substring) {
    const std::string text = "abcdef";
    EXPECT_EQ(vesk::substring(text, 2, 3), "cde");
    EXPECT_EQ(vesk::substring(text, 2), "cdef");
    EXPECT_EQ(vesk::substring(text, 6), "");
    EXPECT_EQ(vesk::substring(text, 9, 1), "");
    EXPECT_EQ(vesk::substring(text, npos), "");
    EXPECT_EQ(vesk::substring("abc", npos, 2), "");
    EXPECT_EQ(vesk::substring(vesk::istring("abc"), 1, 9), "bc");
}

TEST(StringHelpersTest, ToText) {
    EXPECT_EQ(vesk::to_text('x'), "x");
    EXPECT_EQ(vesk::to_text('\0'), std::string(1, '\0'));
    EXPECT_EQ(vesk::to_text("abc"), "abc");
    EXPECT_EQ(vesk::to_text(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(vesk::to_text(std::string("copy")), "copy");
    // Compared as bytes: istring equality would hide a change of case.
    EXPECT_EQ(vesk::to_string(vesk::to_text(vesk::istring("Copy"))), "Copy");
}

}  // namespace
