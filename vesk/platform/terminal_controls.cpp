#include "vesk/platform/terminal_controls.hpp"

#include <algorithm>
#include <array>

namespace vesk::platform {

namespace {

// Types that show every escape as text, or stand for a program that reads output as text.
constexpr std::array<std::string_view, 3> plain_types = {"dumb", "vt52", "emacs"};
// Types that erase lines as ANSI says but know neither window titles nor bracketed paste.
constexpr std::array<std::string_view, 13> erase_only_types = {
    "vt100", "vt102", "vt220", "vt320",  "vt420", "vt510",  "vt520",
    "vt525", "linux", "ansi",  "cons25", "eterm", "pcansi",
};

template <std::size_t size>
bool among(const std::array<std::string_view, size>& types, std::string_view family) {
    return std::find(types.begin(), types.end(), family) != types.end();
}

}  // namespace

terminal_controls controls_of_terminal_type(std::string_view term) {
    // The family is the name before its first variant ("vt100" of "vt100-am").
    const std::string_view family = term.substr(0, term.find('-'));
    if (family.empty() || among(plain_types, family)) {
        return {};
    }
    if (among(erase_only_types, family)) {
        return {false, true, false};
    }
    return {true, true, true};
}

}  // namespace vesk::platform
