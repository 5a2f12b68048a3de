// Writes the command line as vesk::platform::command_line gives it, one element a line, as
// UTF-8 bytes: the child the command-line tests start.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "vesk/platform/command_line.hpp"

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    for (const std::string& argument : vesk::platform::command_line(argc, argv)) {
        std::fwrite(argument.data(), 1, argument.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
