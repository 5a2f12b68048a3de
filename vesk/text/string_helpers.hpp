#pragma once
// Small positional helpers whose edge behaviour the parsers rely on: none fails, out-of-range
// positions give empty texts. left_of / right_of take search results directly (npos: the whole
// text on the left, nothing on the right). Results have the type of the text (std::string for
// views and NUL-terminated strings); on a vesk::istring, starts_with / ends_with ignore case.
// The letter-case helpers come with this header.
#include <string>
#include <string_view>

#include "vesk/text/byte_view.hpp"
#include "vesk/text/letter_case.hpp"

namespace vesk {

// The text before `pos`; all of it when `pos` is npos or past the end.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> left_of(
    const std::basic_string<char, Traits, Alloc>& text, std::size_t pos) {
    return text.substr(0, pos);  // npos and positions past the end keep the whole text
}

// The text before `pos`, as a std::string; all of it when `pos` is npos or past the end.
[[nodiscard]] inline std::string left_of(std::string_view text, std::size_t pos) {
    return std::string(text.substr(0, pos));
}

// The text after `pos`; empty when `pos` is npos or at or past the last character.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> right_of(
    const std::basic_string<char, Traits, Alloc>& text, std::size_t pos) {
    // npos - 1 counts as "not found" too, so that pos + 1 cannot wrap round.
    if (pos >= std::string::npos - 1 || pos + 1 >= text.size()) {
        return {};
    }
    return text.substr(pos + 1);
}

// The text after `pos`, as a std::string; empty when `pos` is npos or at or past the last
// character.
[[nodiscard]] inline std::string right_of(std::string_view text, std::size_t pos) {
    if (pos >= std::string_view::npos - 1 || pos + 1 >= text.size()) {
        return {};
    }
    return std::string(text.substr(pos + 1));
}

// At most `n` characters from `pos`; empty when `pos` is past the end.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> substring(
    const std::basic_string<char, Traits, Alloc>& text, std::size_t pos,
    std::size_t n = std::string::npos) {
    if (pos >= text.size()) {
        return {};
    }
    return text.substr(pos, n);
}

// At most `n` characters from `pos`, as a std::string; empty when `pos` is past the end.
[[nodiscard]] inline std::string substring(std::string_view text, std::size_t pos,
                                           std::size_t n = std::string_view::npos) {
    if (pos >= text.size()) {
        return {};
    }
    return std::string(text.substr(pos, n));
}

// Removes the last `n` characters (all of them when there are fewer); returns the text.
template <class Traits, class Alloc>
std::basic_string<char, Traits, Alloc>& drop_last(std::basic_string<char, Traits, Alloc>& text,
                                                  std::size_t n) {
    text.resize(n >= text.size() ? 0 : text.size() - n);
    return text;
}

// The text starts with the character, compared with the text's own traits (case-insensitive on
// a vesk::istring).
template <class Traits, class Alloc>
[[nodiscard]] bool starts_with(const std::basic_string<char, Traits, Alloc>& text,
                               char c) noexcept {
    return !text.empty() && Traits::eq(text.front(), c);
}

// The text ends with the character, compared with the text's own traits.
template <class Traits, class Alloc>
[[nodiscard]] bool ends_with(const std::basic_string<char, Traits, Alloc>& text, char c) noexcept {
    return !text.empty() && Traits::eq(text.back(), c);
}

// The text starts with the character.
[[nodiscard]] constexpr bool starts_with(std::string_view text, char c) noexcept {
    return !text.empty() && text.front() == c;
}

// The text ends with the character.
[[nodiscard]] constexpr bool ends_with(std::string_view text, char c) noexcept {
    return !text.empty() && text.back() == c;
}

// The text starts with the prefix, compared with the text's own traits.
template <class Traits, class Alloc, byte_text Prefix>
[[nodiscard]] bool starts_with(const std::basic_string<char, Traits, Alloc>& text,
                               const Prefix& prefix) noexcept {
    const std::string_view p = byte_view(prefix);
    return text.size() >= p.size() && Traits::compare(text.data(), p.data(), p.size()) == 0;
}

// The text ends with the suffix, compared with the text's own traits.
template <class Traits, class Alloc, byte_text Suffix>
[[nodiscard]] bool ends_with(const std::basic_string<char, Traits, Alloc>& text,
                             const Suffix& suffix) noexcept {
    const std::string_view s = byte_view(suffix);
    return text.size() >= s.size() &&
           Traits::compare(text.data() + (text.size() - s.size()), s.data(), s.size()) == 0;
}

// The text starts with the prefix's bytes.
template <byte_text Prefix>
[[nodiscard]] constexpr bool starts_with(std::string_view text, const Prefix& prefix) noexcept {
    return text.starts_with(byte_view(prefix));
}

// The text ends with the suffix's bytes.
template <byte_text Suffix>
[[nodiscard]] constexpr bool ends_with(std::string_view text, const Suffix& suffix) noexcept {
    return text.ends_with(byte_view(suffix));
}

// The character as a one-character text.
[[nodiscard]] inline std::string to_text(char c) {
    return std::string(1, c);
}

// A null pointer gives the empty text.
[[nodiscard]] inline std::string to_text(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// A std::string copy of the view.
[[nodiscard]] inline std::string to_text(std::string_view text) {
    return std::string(text);
}

// A copy of the string, of its own type.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> to_text(
    const std::basic_string<char, Traits, Alloc>& text) {
    return text;
}

}  // namespace vesk
