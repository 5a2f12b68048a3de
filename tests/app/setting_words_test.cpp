#include "app/setting_words.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

TEST(SettingWords, DebugFlag) {
    const struct {
        const char* word;
        bool on;
    } cases[] = {
        {"debug", true},  {"true", true},      {"d", true},       {"on", true},
        {"enable", true}, {"enabled", true},   {"Enabled", true}, {"DEBUG", true},
        {"oN", true},     {"enabled ", false}, {" on", false},    {"yes", false},
        {"1", false},     {"", false},         {"off", false},    {"debugging", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_debug_flag(c.word), c.on) << '"' << c.word << '"';
    }
}

}  // namespace
}  // namespace reelpost
