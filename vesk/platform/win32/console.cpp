#include "vesk/platform/console.hpp"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace vesk::platform {

bool stdin_is_terminal() {
    return _isatty(_fileno(stdin)) != 0;
}

bool stdout_is_terminal() {
    return _isatty(_fileno(stdout)) != 0;
}

std::optional<unsigned> cursor_column(unsigned /*known_column*/) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) == 0) {
        return std::nullopt;  // not a console: redirected to a file or pipe
    }
    return static_cast<unsigned>(info.dwCursorPosition.X);
}

std::string console_title(std::string_view title) {
    const std::string text(title);
    SetConsoleTitleA(text.c_str());
    return {};
}

}  // namespace vesk::platform
