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

namespace {

// GetFullPathNameW itself; std::nullopt on failure, with errno set.
std::optional<std::wstring> system_full_path(const std::wstring& path) {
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

std::wstring current_directory() {
    std::wstring buffer(longest_path, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    buffer.resize(length < buffer.size() ? length : 0);
    return without_long_prefix(buffer);
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_drive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The root of an absolute path ("C:" or "\\server\share") and the length it takes; 0 when
// `path` has none.
std::size_t root_length(std::wstring_view path) {
    if (is_drive(path) && path.size() >= 3 && is_separator(path[2])) {
        return 2;
    }
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) {
        return 0;
    }
    // A server and a share, each a name of its own.
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = at;
        while (at < path.size() && !is_separator(path[at])) {
            ++at;
        }
        if (at == start) {
            return 0;
        }
        if (part == 0) {
            if (at == path.size()) {
                return 0;
            }
            ++at;
        }
    }
    return at;
}

// The absolute form by the system's rules, worked out here for a path whose answer is too long
// for the classic limit: GetFullPathNameW is documented to take such a name only in the "\\?\"
// form (which it leaves as it is) unless the system's long paths are on. The current directory
// (or a drive's) gives the start; separators are "\\", empty and "." parts go, ".." takes the
// part before it but never the root, a part ending in one period loses it, and the last part
// loses all its trailing periods and spaces.
std::optional<std::wstring> lexical_full_path(const std::wstring& path) {
    std::wstring joined;
    if (root_length(path) != 0) {
        joined = path;
    } else if (is_drive(path)) {
        // "C:file": the drive's own current directory, the process's when it is that drive's.
        const std::wstring here = current_directory();
        if (is_drive(here) && (here[0] | 0x20) == (path[0] | 0x20)) {
            joined = here + L'\\' + path.substr(2);
        } else {
            const std::optional<std::wstring> drive = system_full_path(path.substr(0, 2));
            if (!drive) {
                return std::nullopt;
            }
            joined = *drive + L'\\' + path.substr(2);
        }
    } else if (!path.empty() && is_separator(path[0])) {
        // "\\file": the root of the current directory's drive or share.
        const std::wstring here = current_directory();
        const std::size_t root = root_length(here);
        if (root == 0) {
            return std::nullopt;
        }
        joined = here.substr(0, root) + path;
    } else {
        joined = current_directory() + L'\\' + path;
    }
    const std::size_t root = root_length(joined);
    if (root == 0) {
        return std::nullopt;
    }
    std::wstring result = joined.substr(0, root);
    for (wchar_t& c : result) {
        c = c == L'/' ? L'\\' : c;
    }
    const std::size_t kept_root = result.size();
    std::size_t at = root;
    while (at < joined.size()) {
        while (at < joined.size() && is_separator(joined[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < joined.size() && !is_separator(joined[end])) {
            ++end;
        }
        std::wstring_view part(joined.data() + at, end - at);
        const bool last = end >= joined.size();
        at = end;
        if (part.empty() || part == L".") {
            continue;
        }
        if (part == L"..") {
            const std::size_t cut = result.find_last_of(L'\\');
            result.resize(cut != std::wstring::npos && cut >= kept_root ? cut : kept_root);
            continue;
        }
        if (last) {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) {
                part.remove_suffix(1);
            }
            if (part.empty()) {
                continue;
            }
        } else if (part.back() == L'.') {
            part.remove_suffix(1);  // one period ending a part goes
        }
        result += L'\\';
        result += part;
    }
    if (result.size() == kept_root) {
        result += L'\\';
    }
    // A separator at the end stays, as the system keeps it.
    if (!joined.empty() && is_separator(joined.back()) && result.back() != L'\\') {
        result += L'\\';
    }
    if (result.size() >= longest_path) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<std::wstring> absolute_path(const std::wstring& path) {
    std::optional<std::wstring> answer = system_full_path(path);
    // Within the classic limit, and for the "\\?\" form, the system's answer holds.
    if ((answer && answer->size() < MAX_PATH) || has_long_prefix(path)) {
        return answer;
    }
    const int saved = errno;
    std::optional<std::wstring> worked_out = lexical_full_path(path);
    if (worked_out) {
        return worked_out;
    }
    errno = saved;
    return answer;
}

namespace {

// The "\\?\" form of an absolute path that has none.
std::wstring with_long_prefix(const std::wstring& absolute) {
    if (absolute.starts_with(unc_start)) {
        return std::wstring(long_unc_prefix) + absolute.substr(unc_start.size());
    }
    return std::wstring(long_prefix) + absolute;
}

}  // namespace

std::optional<std::wstring> long_system_path(const std::wstring& path) {
    if (has_long_prefix(path)) {
        return path;
    }
    std::optional<std::wstring> absolute = absolute_path(path);
    if (!absolute || absolute->starts_with(device_prefix) || has_long_prefix(*absolute)) {
        return absolute;
    }
    return with_long_prefix(*absolute);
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
    return with_long_prefix(*absolute);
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
