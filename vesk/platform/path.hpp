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

// Makes `path` the working directory; false on failure, with errno left set.
[[nodiscard]] VESK_API bool change_directory(const std::string& path);

}  // namespace vesk::platform
