#pragma once
// Text at the Windows system boundary: the program holds UTF-8 everywhere, the wide-character
// calls of the system take and give UTF-16. Used by the Win32 implementations only.
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform::detail {

// Exact conversion for names the system acts on (paths): std::nullopt when `utf8` is not UTF-8,
// since a replacement character would name another file.
[[nodiscard]] std::optional<std::wstring> to_utf16(std::string_view utf8);

// to_utf16 for a path handed to a wide-character call that sets errno: EILSEQ when the path is
// not UTF-8.
[[nodiscard]] std::optional<std::wstring> to_utf16_path(std::string_view utf8);

// Conversion for text that is only shown (console output, the title): bytes that are not UTF-8
// become U+FFFD.
[[nodiscard]] std::wstring to_utf16_shown(std::string_view utf8);

// UTF-16 from the system as UTF-8; an unpaired surrogate (which Windows allows in names) becomes
// U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view utf16);

}  // namespace vesk::platform::detail
