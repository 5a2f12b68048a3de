#pragma once
// ASCII letter-case helpers: case-insensitive equality of any two byte texts, and lower- or
// upper-case copies with the "C" locale's tolower / toupper (only ASCII letters change). A copy
// has the type of its text (std::string for views and NUL-terminated strings).
#include <string>
#include <string_view>

#include "vesk/text/ascii.hpp"
#include "vesk/text/byte_view.hpp"

namespace vesk {

// The two texts are equal ignoring ASCII case.
[[nodiscard]] constexpr bool equals_nocase(std::string_view text, std::string_view other) noexcept {
    if (text.size() != other.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != ascii_lower(other[i])) {
            return false;
        }
    }
    return true;
}

// The two byte texts are equal ignoring ASCII case.
template <byte_text A, byte_text B>
[[nodiscard]] constexpr bool equals_nocase(const A& text, const B& other) noexcept {
    return equals_nocase(byte_view(text), byte_view(other));
}

// The two byte texts differ other than in ASCII case.
template <byte_text A, byte_text B>
[[nodiscard]] constexpr bool differs_nocase(const A& text, const B& other) noexcept {
    return !equals_nocase(byte_view(text), byte_view(other));
}

// A copy with the ASCII letters in lower case.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> to_lower(
    const std::basic_string<char, Traits, Alloc>& text) {
    std::basic_string<char, Traits, Alloc> out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

// A std::string copy with the ASCII letters in lower case.
[[nodiscard]] inline std::string to_lower(std::string_view text) {
    return to_lower(std::string(text));
}

// A copy with the ASCII letters in upper case.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> to_upper(
    const std::basic_string<char, Traits, Alloc>& text) {
    std::basic_string<char, Traits, Alloc> out(text);
    for (char& c : out) {
        c = ascii_upper(c);
    }
    return out;
}

// A std::string copy with the ASCII letters in upper case.
[[nodiscard]] inline std::string to_upper(std::string_view text) {
    return to_upper(std::string(text));
}

}  // namespace vesk
