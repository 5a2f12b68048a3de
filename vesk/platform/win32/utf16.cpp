#include "vesk/platform/detail/utf16.hpp"

#include <windows.h>

#include <cerrno>
#include <climits>

namespace vesk::platform::detail {

namespace {

// The conversion calls count in int; longer text is converted in no call at all.
bool fits_int(std::size_t size) {
    return size <= static_cast<std::size_t>(INT_MAX);
}

std::optional<std::wstring> widen(std::string_view utf8, DWORD flags) {
    if (utf8.empty()) {
        return std::wstring();
    }
    if (!fits_int(utf8.size())) {
        return std::nullopt;
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length) != length) {
        return std::nullopt;
    }
    return wide;
}

}  // namespace

std::optional<std::wstring> to_utf16(std::string_view utf8) {
    return widen(utf8, MB_ERR_INVALID_CHARS);
}

std::wstring to_utf16_shown(std::string_view utf8) {
    return widen(utf8, 0).value_or(std::wstring());
}

std::string to_utf8(std::wstring_view utf16) {
    if (utf16.empty() || !fits_int(utf16.size())) {
        return {};
    }
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr,
                            nullptr) != length) {
        return {};
    }
    return text;
}

std::optional<std::wstring> to_utf16_path(std::string_view utf8) {
    std::optional<std::wstring> wide = to_utf16(utf8);
    if (!wide) {
        errno = EILSEQ;
    }
    return wide;
}

}  // namespace vesk::platform::detail
