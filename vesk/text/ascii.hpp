#pragma once
// ASCII character classes and case folding with the "C" locale's meaning, independent of the
// locale the program runs under. Bytes of 128 and above are never letters, digits or space.

namespace vesk {

// 'A' to 'Z'.
[[nodiscard]] constexpr bool is_ascii_upper(char c) noexcept {
    return c >= 'A' && c <= 'Z';
}
// 'a' to 'z'.
[[nodiscard]] constexpr bool is_ascii_lower(char c) noexcept {
    return c >= 'a' && c <= 'z';
}
// An ASCII letter.
[[nodiscard]] constexpr bool is_ascii_alpha(char c) noexcept {
    return is_ascii_upper(c) || is_ascii_lower(c);
}
// '0' to '9'.
[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}
// An ASCII letter or digit.
[[nodiscard]] constexpr bool is_ascii_alnum(char c) noexcept {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
// A digit or a letter 'a' to 'f' of either case.
[[nodiscard]] constexpr bool is_ascii_hex_digit(char c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The white-space set of the trims and the number parsers: " \f\n\r\t\v".
[[nodiscard]] constexpr bool is_ascii_space(char c) noexcept {
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}

// tolower of the "C" locale: only ASCII letters change.
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
// toupper of the "C" locale: only ASCII letters change.
[[nodiscard]] constexpr char ascii_upper(char c) noexcept {
    return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace vesk
