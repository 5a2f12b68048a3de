#pragma once
// vesk::istring: a byte string whose comparisons and searches ignore ASCII letter case, for
// header names, URL schemes and hosts, cookie names and domains. It is a distinct type from
// std::string; conversions are explicit copies (to_istring, to_string). Ordering is that of the
// lower-cased byte values, so it works as a std::map key.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "vesk/text/ascii.hpp"

namespace vesk {

// Character traits of istring: characters are equal when their "C"-locale lower-case forms are.
struct nocase_traits : std::char_traits<char> {
    // Equal ignoring ASCII case.
    static constexpr bool eq(char a, char b) noexcept { return ascii_lower(a) == ascii_lower(b); }
    // Ordered by the lower-case forms' byte values.
    static constexpr bool lt(char a, char b) noexcept {
        return static_cast<unsigned char>(ascii_lower(a)) <
               static_cast<unsigned char>(ascii_lower(b));
    }
    // Compares every one of the n characters, a NUL included, so that texts equal under
    // compare are also equal character by character under eq.
    static constexpr int compare(const char* a, const char* b, std::size_t n) noexcept {
        for (std::size_t i = 0; i < n; ++i) {
            const auto la = static_cast<unsigned char>(ascii_lower(a[i]));
            const auto lb = static_cast<unsigned char>(ascii_lower(b[i]));
            if (la != lb) {
                return la < lb ? -1 : 1;
            }
        }
        return 0;
    }
    // The first of the n characters equal to c under eq; null when none is.
    static constexpr const char* find(const char* s, std::size_t n, char c) noexcept {
        for (std::size_t i = 0; i < n; ++i) {
            if (eq(s[i], c)) {
                return s + i;
            }
        }
        return nullptr;
    }
};

// A byte string compared without regard to ASCII case.
using istring = std::basic_string<char, nocase_traits>;
// A view of bytes compared without regard to ASCII case.
using istring_view = std::basic_string_view<char, nocase_traits>;

// A copy of the bytes as an istring.
[[nodiscard]] inline istring to_istring(std::string_view text) {
    return istring(text.data(), text.size());
}
// A copy of the bytes as a std::string.
[[nodiscard]] inline std::string to_string(const istring& text) {
    return std::string(text.data(), text.size());
}
// A copy of the bytes as a std::string.
[[nodiscard]] inline std::string to_string(istring_view text) {
    return std::string(text.data(), text.size());
}

// Writes the bytes unchanged (the stream's width and fill apply as for a std::string).
inline std::ostream& operator<<(std::ostream& out, const istring& text) {
    return out << std::string_view(text.data(), text.size());
}
// Writes the bytes unchanged.
inline std::ostream& operator<<(std::ostream& out, istring_view text) {
    return out << std::string_view(text.data(), text.size());
}

}  // namespace vesk
