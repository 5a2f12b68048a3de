#pragma once
// File-system paths of the process: making a path absolute and changing the working directory.
#include <string>

namespace vesk::platform {

// Lexical absolute path: a relative path joins the current directory; "." and ".." segments
// and repeated separators go; the file need not exist. Windows: up to the system's limit of
// 32,767 UTF-16 units, in the form the user gave ("\\?\C:\..." only when typed so). "" on
// failure (and for "").
[[nodiscard]] std::string full_path(const std::string& path);

// Makes `path` the working directory; false on failure, with errno left set.
[[nodiscard]] bool change_directory(const std::string& path);

}  // namespace vesk::platform
