#include "vesk/platform/detail/system_path.hpp"

#include <windows.h>

#include <cerrno>

#include "vesk/platform/detail/system_error.hpp"
#include "vesk/platform/detail/utf16.hpp"

namespace vesk::platform::detail {

namespace {

// The classic limit counts the terminating NUL; a directory's name leaves room for an 8.3 name
// under it (MAX_PATH - 12), so from this length on a path takes the "\\?\" form.
constexpr std::size_t classic_limit = MAX_PATH - 12;

constexpr std::wstring_view long_prefix = L"\\\\?\\";
constexpr std::wstring_view long_unc_prefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view device_prefix = L"\\\\.\\";
constexpr std::wstring_view unc_start = L"\\\\";

}  // namespace

bool has_long_prefix(std::wstring_view path) {
    return path.starts_with(long_prefix);
}

std::optional<std::wstring> absolute_path(const std::wstring& path) {
    std::wstring buffer(longest_path, L'\0');
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
        set_errno_from_last_error();
        return std::nullopt;
    }
    if (length >= buffer.size()) {
        errno = ENAMETOOLONG;  // the size it would need, past what any call takes
        return std::nullopt;
    }
    buffer.resize(length);
    return buffer;
}

std::optional<std::wstring> system_path(std::string_view path) {
    std::optional<std::wstring> wide = to_utf16_path(path);
    // The user's own "\\?\" form goes to the system untouched, as typed.
    if (!wide || wide->empty() || has_long_prefix(*wide)) {
        return wide;
    }
    const int saved = errno;
    const std::optional<std::wstring> absolute = absolute_path(*wide);
    errno = saved;
    // Short paths keep the system's own handling (devices such as NUL among them); the call
    // itself reports what is wrong with a path no absolute form was found for.
    if (!absolute || absolute->size() < classic_limit || absolute->starts_with(device_prefix) ||
        has_long_prefix(*absolute)) {
        return wide;
    }
    if (absolute->starts_with(unc_start)) {
        return std::wstring(long_unc_prefix) + absolute->substr(unc_start.size());
    }
    return std::wstring(long_prefix) + *absolute;
}

std::wstring without_long_prefix(std::wstring_view path) {
    if (path.starts_with(long_unc_prefix)) {
        return std::wstring(unc_start) + std::wstring(path.substr(long_unc_prefix.size()));
    }
    if (path.starts_with(long_prefix)) {
        return std::wstring(path.substr(long_prefix.size()));
    }
    return std::wstring(path);
}

}  // namespace vesk::platform::detail
