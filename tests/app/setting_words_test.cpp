#include "app/setting_words.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

TEST(SettingWordsTest, IpVersion) {
    using vesk::http::ip_version;
    const struct {
        const char* word;
        ip_version version;
    } cases[] = {
        {"ipv4", ip_version::ipv4}, {"v4", ip_version::ipv4},   {"4", ip_version::ipv4},
        {"IPv4", ip_version::ipv4}, {"V4", ip_version::ipv4},   {"ipv6", ip_version::ipv6},
        {"v6", ip_version::ipv6},   {"6", ip_version::ipv6},    {"IPv6", ip_version::ipv6},
        {" IPv6", ip_version::any}, {"ipv6 ", ip_version::any}, {"", ip_version::any},
        {"ipv5", ip_version::any},  {"44", ip_version::any},    {"any", ip_version::any},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_ip_version(c.word), c.version) << '"' << c.word << '"';
    }
}

TEST(SettingWordsTest, DebugFlag) {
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
