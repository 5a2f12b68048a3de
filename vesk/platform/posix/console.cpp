#include "vesk/platform/console.hpp"

#include <unistd.h>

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

}  // namespace vesk::platform
