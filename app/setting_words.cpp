#include "app/setting_words.hpp"

#include <array>

#include "vesk/text/letter_case.hpp"

namespace reelpost {

namespace {

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
    for (const std::string_view candidate : words) {
        if (vesk::equals_nocase(word, candidate)) {
            return true;
        }
    }
    return false;
}

constexpr std::array<std::string_view, 3> ipv4_words = {"ipv4", "v4", "4"};
constexpr std::array<std::string_view, 3> ipv6_words = {"ipv6", "v6", "6"};
constexpr std::array<std::string_view, 6> debug_words = {"debug", "true",   "d",
                                                         "on",    "enable", "enabled"};

}  // namespace

vesk::http::ip_version parse_ip_version(std::string_view word) {
    if (is_one_of(word, ipv4_words)) {
        return vesk::http::ip_version::ipv4;
    }
    if (is_one_of(word, ipv6_words)) {
        return vesk::http::ip_version::ipv6;
    }
    return vesk::http::ip_version::any;
}

bool parse_debug_flag(std::string_view word) {
    return is_one_of(word, debug_words);
}

}  // namespace reelpost
