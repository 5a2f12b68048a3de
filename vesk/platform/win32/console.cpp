#include "vesk/platform/console.hpp"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace vesk::platform {

namespace {

// The system handle behind a C stream: what the C library reads and writes, also after its
// descriptor was pointed elsewhere.
HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Only a console answers GetConsoleMode; _isatty is true for every character device, NUL too.
bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool stdin_is_terminal() {
    return is_console(handle_of(stdin));
}

bool stdout_is_terminal() {
    return is_console(handle_of(stdout));
}

std::optional<unsigned> cursor_column(unsigned /*known_column*/) {
    const HANDLE out = handle_of(stdout);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!is_console(out) || GetConsoleScreenBufferInfo(out, &info) == 0) {
        return std::nullopt;  // not a console: redirected to a file, a pipe or a device
    }
    return static_cast<unsigned>(info.dwCursorPosition.X);
}

std::string console_title(std::string_view title) {
    const std::string text(title);
    SetConsoleTitleA(text.c_str());
    return {};
}

}  // namespace vesk::platform
