#include "app/input_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace reelpost {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct rule_case {
    std::string text;
    bool valid;
};

TEST(InputRulesTest, Title) {
    const rule_case cases[] = {
        {"", true},
        {std::string(100, 't'), true},
        {std::string(101, 't'), false},
        {"My holiday", true},
        {"a > b", false},
        {"<b>bold", false},
        {"ends with >", false},
        // Lengths count bytes, not characters: 50 two-byte letters are 100 bytes.
        {repeated("\xC3\xA9", 50), true},
        {"x" + repeated("\xC3\xA9", 50), false},
    };
    for (const rule_case& c : cases) {
        EXPECT_EQ(is_valid_title(c.text), c.valid) << '"' << c.text << '"';
    }
}

TEST(InputRulesTest, Description) {
    const rule_case cases[] = {
        {"", true},
        {std::string(5000, 'd'), true},
        {std::string(5001, 'd'), false},
        {"line one\r\nline two", true},
        {"a < b", false},
        {">", false},
    };
    for (const rule_case& c : cases) {
        EXPECT_EQ(is_valid_description(c.text), c.valid) << '"' << c.text.substr(0, 40) << '"';
    }
}

// n tags "tt" joined by commas, then padded with commas to exactly `length` bytes.
std::string tag_list(std::size_t length) {
    std::string tags;
    while (tags.size() + 3 <= length) {
        tags += tags.empty() ? "tt" : ",tt";
    }
    tags.append(length - tags.size(), ',');
    return tags;
}

TEST(InputRulesTest, Tags) {
    const rule_case cases[] = {
        {"", true},
        {",,,", true},
        {"ab", true},
        {"a,bc", false},
        {"ab,cd", true},
        {"ab, cd", true},  // the second tag is " cd", three bytes
        {"ab, c", true},   // " c" is two bytes
        {"ab,c ", true},
        {"ab, ", false},  // a tag of one space is one byte: too short
        {",,ab,,", true},
        {std::string(30, 'x'), true},
        {std::string(31, 'x'), false},
        {"ab," + std::string(31, 'x'), false},
        {"ab,<cd", false},
        {"ab>,cd", false},
        {tag_list(500), true},
        {tag_list(501), false},
        {std::string(501, ','), false},
    };
    for (const rule_case& c : cases) {
        EXPECT_EQ(is_valid_tags(c.text), c.valid) << '"' << c.text.substr(0, 40) << '"';
    }
}

}  // namespace
}  // namespace reelpost
