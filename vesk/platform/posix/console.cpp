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
    std::string escape = "\x1b]0;";
    escape.reserve(escape.size() + title.size() + 1);
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escape.push_back(c);
        }
    }
    escape.push_back('\a');
    return escape;
}

}  // namespace vesk::platform
