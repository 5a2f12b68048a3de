#pragma once
// The integer parsers: strtoul-like conversion of text to any integer type, from byte or 16-bit
// character text (std::basic_string of any traits, vesk::istring, string views, NUL-terminated).
// They never throw: unusable text gives 0; overflow gives the saturated value and sets errno to
// ERANGE (errno is left alone otherwise). Only the ASCII digits and letters have digit values.
//
// `end` is optional and receives the position of the first character not used: an index
// (std::size_t*) for string objects and views, a pointer (const CharT**) for NUL-terminated text.
// It is first set to the start, so callers tell "no number" from 0 by comparing it with the start.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "vesk/text/ascii.hpp"

namespace vesk {

namespace text::detail {

// Digit value of a character code, or a value of at least 36 when it has none.
[[nodiscard]] constexpr unsigned digit_value(std::uint32_t code) noexcept {
    if (code >= '0' && code <= '9') {
        return code - '0';
    }
    if (code >= 'A' && code <= 'Z') {
        return code - 'A' + 10;
    }
    if (code >= 'a' && code <= 'z') {
        return code - 'a' + 10;
    }
    return 36;
}

template <class CharT>
[[nodiscard]] constexpr std::uint32_t code_of(CharT c) noexcept {
    return static_cast<std::uint32_t>(std::char_traits<CharT>::to_int_type(c));
}

// The trims' white-space set; a wider character is in it only as one of those ASCII codes.
[[nodiscard]] constexpr bool is_number_space(std::uint32_t code) noexcept {
    return code < 0x80 && is_ascii_space(static_cast<char>(code));
}

// The one algorithm behind every member of the family, over [first, last). `stop` receives the
// first character not used.
template <class T, class CharT>
[[nodiscard]] T parse_range(const CharT* first, const CharT* last, const CharT*& stop,
                            int base) noexcept {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>,
                  "parse_integer needs an integer type");
    static_assert(sizeof(T) <= sizeof(std::uint64_t), "parse_integer handles up to 64 bits");
    stop = first;
    if (base < 0 || base == 1 || base > 36) {
        return 0;
    }
    const CharT* p = first;
    while (p != last && is_number_space(code_of(*p))) {
        ++p;
    }
    bool negative = false;
    if (p != last && code_of(*p) == '+') {
        ++p;
    } else if (p != last && code_of(*p) == '-') {
        if constexpr (std::is_unsigned_v<T>) {
            return 0;  // an unsigned value has no sign: nothing is used
        } else {
            negative = true;
            ++p;
        }
    }
    // Only a lower-case "0x" is a prefix, and only in base 0 and 16.
    const bool hex_prefix = last - p >= 2 && code_of(p[0]) == '0' && code_of(p[1]) == 'x';
    if (base == 0) {
        if (hex_prefix) {
            base = 16;
            p += 2;
        } else if (p != last && code_of(*p) == '0') {
            base = 8;
        } else {
            base = 10;
        }
    } else if (base == 16 && hex_prefix) {
        p += 2;
    }
    const auto radix = static_cast<unsigned>(base);
    if (p == last || digit_value(code_of(*p)) >= radix) {
        stop = p;
        return 0;
    }
    using U = std::make_unsigned_t<T>;
    // Unsigned: the largest T. Signed: the magnitude of the smallest T.
    const std::uint64_t limit =
        std::is_unsigned_v<T> ? static_cast<std::uint64_t>(std::numeric_limits<U>::max())
                              : static_cast<std::uint64_t>(std::numeric_limits<U>::max() / 2) + 1;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; p != last; ++p) {
        const unsigned digit = digit_value(code_of(*p));
        if (digit >= radix) {
            break;
        }
        // Every digit is used, also after the value stopped fitting.
        if (!overflow) {
            if (value > (limit - digit) / radix) {
                overflow = true;
            } else {
                value = value * radix + digit;
            }
        }
    }
    stop = p;
    if constexpr (std::is_unsigned_v<T>) {
        if (overflow) {
            errno = ERANGE;
            return std::numeric_limits<T>::max();
        }
        return static_cast<T>(value);
    } else {
        if (overflow) {
            errno = ERANGE;
            return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        }
        if (value == limit) {
            if (negative) {
                return std::numeric_limits<T>::min();
            }
            errno = ERANGE;
            return std::numeric_limits<T>::max();
        }
        const auto magnitude = static_cast<std::int64_t>(value);
        return static_cast<T>(negative ? -magnitude : magnitude);
    }
}

}  // namespace text::detail

// The integer that `text` begins with, in `base` (2 to 36; 0: decimal, octal after "0", hex
// after "0x"), after optional white space and sign.
template <class T, class CharT, class Traits>
[[nodiscard]] T parse_integer(std::basic_string_view<CharT, Traits> text,
                              std::size_t* end = nullptr, int base = 10) noexcept {
    const CharT* stop = nullptr;
    const T result =
        text::detail::parse_range<T>(text.data(), text.data() + text.size(), stop, base);
    if (end != nullptr) {
        *end = static_cast<std::size_t>(stop - text.data());
    }
    return result;
}

// The integer that the string begins with, as for a string view.
template <class T, class CharT, class Traits, class Alloc>
[[nodiscard]] T parse_integer(const std::basic_string<CharT, Traits, Alloc>& text,
                              std::size_t* end = nullptr, int base = 10) noexcept {
    return parse_integer<T>(std::basic_string_view<CharT, Traits>(text), end, base);
}

// NUL-terminated text; a null pointer reads as the empty text.
template <class T, class CharT>
[[nodiscard]] T parse_integer(const CharT* text, std::type_identity_t<const CharT*>* end = nullptr,
                              int base = 10) noexcept {
    if (end != nullptr) {
        *end = text;
    }
    if (text == nullptr) {
        return 0;
    }
    const CharT* stop = nullptr;
    const T result = text::detail::parse_range<T>(
        text, text + std::char_traits<CharT>::length(text), stop, base);
    if (end != nullptr) {
        *end = stop;
    }
    return result;
}

// The hexadecimal integer that `text` begins with ("0x" allowed).
template <class T, class CharT, class Traits>
[[nodiscard]] T parse_hex(std::basic_string_view<CharT, Traits> text,
                          std::size_t* end = nullptr) noexcept {
    return parse_integer<T>(text, end, 16);
}

// The hexadecimal integer that the string begins with ("0x" allowed).
template <class T, class CharT, class Traits, class Alloc>
[[nodiscard]] T parse_hex(const std::basic_string<CharT, Traits, Alloc>& text,
                          std::size_t* end = nullptr) noexcept {
    return parse_integer<T>(text, end, 16);
}

// The hexadecimal integer that the NUL-terminated text begins with ("0x" allowed).
template <class T, class CharT>
[[nodiscard]] T parse_hex(const CharT* text,
                          std::type_identity_t<const CharT*>* end = nullptr) noexcept {
    return parse_integer<T>(text, end, 16);
}

}  // namespace vesk
