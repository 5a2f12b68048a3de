#pragma once
// The program's command line as the program sees it: UTF-8 text, the program's own path first.
#include <string>
#include <vector>

namespace vesk::platform {

// POSIX: argv as given. Windows: the arguments from the wide command line, split by the C
// library's own rules and converted from UTF-16 (argv holds them in the ANSI code page, which
// turns every character outside it into '?'); argc and argv serve only when the wide ones are
// not to be had. On both the program's path is the name it was started by, as typed: a bare
// name found through the search path keeps the user's working directory.
[[nodiscard]] std::vector<std::string> command_line(int argc, char** argv);

}  // namespace vesk::platform
