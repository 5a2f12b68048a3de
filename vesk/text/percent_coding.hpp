#pragma once
// The URL percent-encoding rules shared by the URL module and the cookie engine. Encoding keeps
// the unreserved characters (ASCII letters, digits, "-._~") and the ASCII ones in `keep`, and
// writes every other byte as "%XX" in upper-case hex. Decoding turns "%XX" into its byte and drops
// a '%' that is not followed by two hex digits; '+' stays '+'. Neither fails.
#include <string>
#include <string_view>

#include "vesk/text/ascii.hpp"

namespace vesk {

namespace text::detail {

inline constexpr char upper_hex_digits[] = "0123456789ABCDEF";

[[nodiscard]] constexpr int hex_value(char c) noexcept {
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace text::detail

// The text with every byte but the unreserved ones and those in `keep` written as "%XX". The
// result has the type of the text. On a vesk::istring the test against `keep` ignores ASCII
// case (the text's own traits decide).
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> percent_encode(
    const std::basic_string<char, Traits, Alloc>& text, std::string_view keep) {
    std::basic_string<char, Traits, Alloc> out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 128 and above are written as escapes even when `keep` names them.
        if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
            (byte < 0x80 && Traits::find(keep.data(), keep.size(), c) != nullptr)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(text::detail::upper_hex_digits[byte >> 4]);
            out.push_back(text::detail::upper_hex_digits[byte & 0x0F]);
        }
    }
    return out;
}

// The text encoded, as a std::string.
[[nodiscard]] inline std::string percent_encode(std::string_view text, std::string_view keep) {
    return percent_encode(std::string(text), keep);
}

// The text with every "%XX" decoded to its byte.
template <class Traits, class Alloc>
[[nodiscard]] std::basic_string<char, Traits, Alloc> percent_decode(
    const std::basic_string<char, Traits, Alloc>& text) {
    std::basic_string<char, Traits, Alloc> out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (size - i > 2) {
            const int high = text::detail::hex_value(text[i + 1]);
            const int low = text::detail::hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
            }
        }
        // A '%' without two hex digits after it is dropped; the walk goes on right after it.
    }
    return out;
}

// The text decoded, as a std::string.
[[nodiscard]] inline std::string percent_decode(std::string_view text) {
    return percent_decode(std::string(text));
}

}  // namespace vesk
