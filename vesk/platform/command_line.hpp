#pragma once
// The program's command line as the program sees it: UTF-8 text, the program's own path first.
#include <string>
#include <vector>

#include "vesk/export.hpp"

namespace vesk::platform {

#if defined(_WIN32)
// Windows: wmain's arguments (a program linked with -municode), split from the wide command line
// by the C library's own rules and converted from UTF-16; main's argv would hold them in the
// ANSI code page, which turns every character outside it into '?'.
[[nodiscard]] VESK_API std::vector<std::string> command_line(int argc, wchar_t** argv);
#else
// POSIX: argv as given.
[[nodiscard]] VESK_API std::vector<std::string> command_line(int argc, char** argv);
#endif
// On both the program's path is the name it was started by, as typed: a bare name found through
// the search path keeps the user's working directory.

}  // namespace vesk::platform
