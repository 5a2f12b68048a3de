#include "vesk/text/letter_case.hpp"

#include <gtest/gtest.h>

#include <string>

#include "vesk/text/istring.hpp"

namespace {

struct nocase_case {
    const char* text;
    const char* other;
    bool equal;
};

TEST(LetterCaseTest, EqualsNocaseTable) {
    const nocase_case cases[] = {
        {"Content-Type", "content-TYPE", true},
        {"abc", "abcd", false},
        {"", "", true},
        {"@", "`", false},  // neighbours of the letter ranges do not fold
        {"[", "{", false},
        {"\xC3\xA9", "\xC3\x89", false},
    };
    for (const nocase_case& c : cases) {
        EXPECT_EQ(vesk::equals_nocase(c.text, c.other), c.equal) << c.text << " / " << c.other;
        EXPECT_EQ(vesk::differs_nocase(std::string(c.text), vesk::istring(c.other)), !c.equal)
            << c.text << " / " << c.other;
    }
}

TEST(LetterCaseTest, CopiesChangeOnlyAsciiLetters) {
    const std::string text = "MiXeD-09_\xC3\xA9@[`{";
    EXPECT_EQ(vesk::to_lower(text), "mixed-09_\xC3\xA9@[`{");
    EXPECT_EQ(vesk::to_upper(text), "MIXED-09_\xC3\xA9@[`{");
    const vesk::istring folded = vesk::to_lower(vesk::istring("ABC"));
    EXPECT_EQ(std::string(folded.data(), folded.size()), "abc");
    EXPECT_EQ(vesk::to_upper("abc"), "ABC");
}

}  // namespace
