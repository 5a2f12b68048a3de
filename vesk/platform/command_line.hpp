#pragma once
// The program's command line as the program sees it: UTF-8 text, the program's own path first.
#include <string>
#include <vector>

namespace vesk::platform {

// POSIX: argv as given. Windows: the arguments from the wide command line, split by the C
// library's own rules and converted from UTF-16 (argv holds them in the ANSI code page, which
// turns every character outside it into '?'), and first the executable's full path from the
// system (the name typed may lack its folder); argc and argv go unused there.
[[nodiscard]] std::vector<std::string> command_line(int argc, char** argv);

}  // namespace vesk::platform
