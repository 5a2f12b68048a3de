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

constexpr std::array<std::string_view, 6> debug_words = {"debug", "true",   "d",
                                                         "on",    "enable", "enabled"};

}  // namespace

bool parse_debug_flag(std::string_view word) {
    return is_one_of(word, debug_words);
}

}  // namespace reelpost
