#pragma once
// File-system paths of the process: making a path absolute, naming a file by its long name and
// changing the working directory.
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// Lexical absolute path: a relative path joins the current directory; "." and ".." segments
// and repeated separators go; the file need not exist. Windows: up to the system's limit of
// 32,767 UTF-16 units, in the form the user gave ("\\?\C:\..." only when typed so). "" on
// failure (and for "").
[[nodiscard]] VESK_API std::string full_path(const std::string& path);

// The name of an existing file or folder with each short (8.3) name in it replaced by its long
// one, so that one file has one name whichever way it was typed (Windows). `path` unchanged
// where a part of it does not exist, and on POSIX, which has no second names.
[[nodiscard]] VESK_API std::string long_form(const std::string& path);

// The full name of the file at `path` as the system's file calls take it at any length, for a
// library that opens the file, and files it names after it, by itself (SQLite, its journal):
// Windows: the absolute path in the "\\?\" form ("\\?\C:\...", "\\?\UNC\server\..."),
// whatever its length, so that a name made longer by a suffix still opens; a device name as
// given. POSIX: `path` as given. "" on failure.
[[nodiscard]] VESK_API std::string full_system_name(const std::string& path);

// The platform's path syntax: POSIX's ("/" only), or Windows' (drives, "\" and "/", UNC).
enum class path_style { posix, windows };
// The path syntax of the system this is built for.
inline constexpr path_style native_path_style =
#if defined(_WIN32)
    path_style::windows;
#else
    path_style::posix;
#endif

// Makes `path` the working directory; false on failure, with errno left set.
[[nodiscard]] VESK_API bool change_directory(const std::string& path);

}  // namespace vesk::platform
