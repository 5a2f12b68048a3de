#include "vesk/platform/console.hpp"
#include "vesk/platform/terminal_controls.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace vesk::platform {

namespace {

volatile std::sig_atomic_t window_changed = 1;

void note_window_change(int /*signal*/) {
    window_changed = 1;
}

// Whether window changes are watched; a handler the program set itself is left alone.
bool watch_window_changes() {
    static const bool watching = [] {
        struct sigaction current {};
        if (sigaction(SIGWINCH, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL) {
            return false;
        }
        struct sigaction change {};
        change.sa_handler = note_window_change;
        sigemptyset(&change.sa_mask);
        // A read or write the signal interrupts goes on by itself.
        change.sa_flags = SA_RESTART;
        return sigaction(SIGWINCH, &change, nullptr) == 0;
    }();
    return watching;
}

std::optional<unsigned> ask_width() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

}  // namespace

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

std::optional<unsigned> terminal_width() {
    static std::optional<unsigned> known;
    if (!watch_window_changes()) {
        return ask_width();
    }
    // Cleared before asking: a change that comes meanwhile is asked about next time.
    if (window_changed != 0) {
        window_changed = 0;
        known = ask_width();
    }
    return known;
}

terminal_controls standard_terminal_controls() {
    const char* const term = std::getenv("TERM");
    return controls_of_terminal_type(term != nullptr ? term : "");
}

std::string blank_to_line_end(unsigned column, unsigned width) {
    if (standard_terminal_controls().erase_line) {
        return "\x1b[K";
    }
    // Spaces up to the last column but one: one in the last would wrap on some terminals.
    return std::string(column + 1 < width ? width - 1 - column : 0, ' ');
}

std::string console_title(std::string_view title) {
    if (!stdout_is_terminal() || !standard_terminal_controls().titles) {
        return {};
    }
    return terminal_title_escape(title);
}

redraw_target standard_redraw_target() {
    const bool terminal = stdout_is_terminal();
    const bool titles = terminal && standard_terminal_controls().titles;
    return {terminal, [titles](std::string_view title) {
                return titles ? terminal_title_escape(title) : std::string();
            }};
}

// POSIX streams carry bytes unchanged, and terminals take UTF-8 as it is.
std::istream& standard_input() {
    return std::cin;
}

console_output::console_output() = default;

console_output::~console_output() = default;

}  // namespace vesk::platform
