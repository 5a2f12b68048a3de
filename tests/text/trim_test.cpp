#include "vesk/text/trim.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/text/istring.hpp"

namespace {

struct trim_case {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
};

TEST(TrimTest, Table) {
    const trim_case cases[] = {
        {" \t x y \r\n", "x y \r\n", " \t x y", "x y"},
        {"\v\f", "", "", ""},
        {" a ", "a ", " a", "a"},
        {"", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // only the ASCII set counts
    };
    for (const trim_case& c : cases) {
        std::string left = c.text;
        std::string right = c.text;
        std::string both = c.text;
        EXPECT_EQ(vesk::trim_left(left), c.left) << c.text;
        EXPECT_EQ(vesk::trim_right(right), c.right) << c.text;
        EXPECT_EQ(vesk::trim(both), c.both) << c.text;
        vesk::istring folded = c.text;
        EXPECT_EQ(vesk::trim(folded), c.both) << c.text;
    }
}

TEST(TrimTest, ReturnsTheSameString) {
    std::string text = "  x  ";
    EXPECT_EQ(&vesk::trim(text), &text);
    EXPECT_EQ(&vesk::trim_left(text), &text);
    EXPECT_EQ(&vesk::trim_right(text), &text);
    EXPECT_EQ(text, "x");
}

}  // namespace
