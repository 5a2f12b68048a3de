#include "vesk/platform/console.hpp"

#include <unistd.h>

#include <atomic>

namespace vesk::platform {

namespace {

// The answer of the last terminal test of standard output: unknown, no or yes. The title is
// asked for on every progress redraw, and asking the terminal each time would add a system call
// to each; so console_title takes this answer, and stdout_is_terminal asks afresh and keeps it.
enum terminal_answer : int { unknown, no, yes };
std::atomic<int> stdout_answer{unknown};

}  // namespace

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool stdout_is_terminal() {
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    stdout_answer.store(terminal ? yes : no, std::memory_order_relaxed);
    return terminal;
}

std::optional<unsigned> cursor_column(unsigned known_column) {
    if (!stdout_is_terminal()) {
        return std::nullopt;
    }
    return known_column;
}

std::string console_title(std::string_view title) {
    const int known = stdout_answer.load(std::memory_order_relaxed);
    if (known == unknown ? !stdout_is_terminal() : known == no) {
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
