#pragma once
// Paths at the wide-character file calls: the absolute form by the system's own rules, and the
// "\\?\" form that lifts the classic 260-character limit, added only where a path needs it and
// taken off again before a name is shown. Used by the Win32 implementations only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform::detail {

// The longest path the system takes, in UTF-16 units, its terminating NUL included: what a
// counted string of the system holds (65,535 bytes). A buffer one unit larger is measured in a
// byte count that no longer fits, and some calls then answer nonsense.
inline constexpr std::size_t longest_path = 32767;

// GetFullPathNameW into a buffer of longest_path units: drive letters, a drive's own current
// directory, roots, UNC names, "." and ".." by the system's rules. std::nullopt on failure, with
// errno set.
[[nodiscard]] std::optional<std::wstring> absolute_path(const std::wstring& path);

// The name to hand a file call for the UTF-8 `path`: its UTF-16, and where its absolute form is
// too long for the classic limit, that absolute form as "\\?\C:\..." or "\\?\UNC\server\...".
// Other paths are passed as given. std::nullopt with errno EILSEQ when `path` is not UTF-8.
[[nodiscard]] std::optional<std::wstring> system_path(std::string_view path);

// The absolute form of `path` in the "\\?\" form whatever its length (a device name, "\\.\" or
// one such as NUL, as the system has it). std::nullopt on failure, with errno set.
[[nodiscard]] std::optional<std::wstring> long_system_path(const std::wstring& path);

// `path` without the "\\?\" (or "\\?\UNC\") form system_path adds; other paths unchanged.
[[nodiscard]] std::wstring without_long_prefix(std::wstring_view path);

// Whether `path` is in the "\\?\" form, as a user may type it too.
[[nodiscard]] bool has_long_prefix(std::wstring_view path);

}  // namespace vesk::platform::detail
