#include "vesk/platform/path.hpp"

#include <windows.h>

#include <optional>

#include "vesk/platform/detail/system_error.hpp"
#include "vesk/platform/detail/system_path.hpp"
#include "vesk/platform/detail/utf16.hpp"

namespace vesk::platform {

// The system's own rules: drive letters, a drive's own current directory ("C:file"), the
// current drive's root ("\file"), UNC names ("\\server\share\..." keeps its share as the root).
// Up to the system's limit of 32,767 units: the C library's _wfullpath stops at 260.
std::string full_path(const std::string& path) {
    const std::optional<std::wstring> wide = detail::to_utf16(path);
    if (!wide || wide->empty()) {
        return {};
    }
    const std::optional<std::wstring> absolute = detail::absolute_path(*wide);
    return absolute ? detail::to_utf8(*absolute) : std::string();
}

namespace {

// GetLongPathNameW into a buffer of the system's longest path; std::nullopt when it fails.
std::optional<std::wstring> long_path_name(const std::wstring& name) {
    std::wstring buffer(detail::longest_path, L'\0');
    const DWORD length =
        GetLongPathNameW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(length);
    return buffer;
}

}  // namespace

// GetLongPathNameW wants every part of the path to exist; where one does not, nothing changes.
// The path as given first; the "\\?\" form only where the system refuses that one for its length.
std::string long_form(const std::string& path) {
    const std::optional<std::wstring> typed = detail::to_utf16(path);
    if (!typed || typed->empty()) {
        return path;
    }
    if (const std::optional<std::wstring> name = long_path_name(*typed)) {
        return detail::to_utf8(*name);
    }
    const std::optional<std::wstring> system = detail::system_path(path);
    if (!system || *system == *typed) {
        return path;
    }
    // Shown as the user gave it: without the form only the system needed.
    const std::optional<std::wstring> name = long_path_name(*system);
    return name ? detail::to_utf8(detail::without_long_prefix(*name)) : path;
}

std::string full_system_name(const std::string& path) {
    const std::optional<std::wstring> wide = detail::to_utf16_path(path);
    if (!wide || wide->empty()) {
        return {};
    }
    const std::optional<std::wstring> name = detail::long_system_path(*wide);
    return name ? detail::to_utf8(*name) : std::string();
}

bool change_directory(const std::string& path) {
    const std::optional<std::wstring> wide = detail::to_utf16_path(path);
    if (!wide) {
        return false;
    }
    if (SetCurrentDirectoryW(wide->c_str()) == 0) {
        detail::set_errno_from_last_error();
        return false;
    }
    // As the C library's _wchdir does: the drive's current directory is kept in "=C:", where
    // "C:file" finds it after the process has moved to another drive.
    std::wstring current(detail::longest_path, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length >= 2 && length < current.size() && current[1] == L':') {
        current.resize(length);
        const wchar_t letter = current[0] >= L'a' && current[0] <= L'z'
                                   ? static_cast<wchar_t>(current[0] - L'a' + L'A')
                                   : current[0];
        const wchar_t name[] = {L'=', letter, L':', L'\0'};
        SetEnvironmentVariableW(name, current.c_str());
    }
    return true;
}

}  // namespace vesk::platform
