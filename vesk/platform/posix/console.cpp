#include "vesk/platform/console.hpp"

#include <unistd.h>

#include <iostream>

namespace vesk::platform {

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) != 0;
}

std::optional<unsigned> cursor_column(unsigned known_column) {
    if (!stdout_is_terminal()) {
        return std::nullopt;
    }
    return known_column;
}

std::string console_title(std::string_view title) {
    if (!stdout_is_terminal()) {
        return {};
    }
    return terminal_title_escape(title);
}

// POSIX streams carry bytes unchanged, and terminals take UTF-8 as it is.
std::istream& standard_input() {
    return std::cin;
}

console_output::console_output() = default;

console_output::~console_output() = default;

}  // namespace vesk::platform
