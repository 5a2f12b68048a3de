#include "app/input_rules.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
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

// The messages name the limits the checks apply; they are the program's fixed texts.
TEST(InputRulesTest, RequireFormsThrowTheFieldsMessage) {
    const struct {
        void (*require)(std::string_view);
        std::string bad;
        std::string good;
        const char* message;
    } cases[] = {
        {require_valid_title, std::string(101, 't'), std::string(100, 't'),
         "Title exceeds 100 characters, or contains < or >"},
        {require_valid_tags, "a,bc", "ab,cd",
         "Tags exceeds 500 characters, or contains < or >, or one tag is not between 2 and 30 "
         "characters in length"},
        {require_valid_description, "<b>", std::string(5000, 'd'),
         "Description exceeds 5000 characters, or contains < or >"},
    };
    for (const auto& c : cases) {
        EXPECT_NO_THROW(c.require(c.good)) << c.message;
        try {
            c.require(c.bad);
            ADD_FAILURE() << "no exception: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace reelpost
