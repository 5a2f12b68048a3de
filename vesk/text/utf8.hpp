#pragma once
// is_utf8: whether a byte text is well-formed UTF-8 as RFC 3629 defines it (no overlong forms,
// no surrogates, nothing above U+10FFFF, no truncated sequence). The empty text is UTF-8.
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk {

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] VESK_API bool is_utf8(std::string_view text) noexcept;

// Whether the string's bytes are well-formed UTF-8.
template <class Traits, class Alloc>
[[nodiscard]] bool is_utf8(const std::basic_string<char, Traits, Alloc>& text) noexcept {
    return is_utf8(std::string_view(text.data(), text.size()));
}

}  // namespace vesk
