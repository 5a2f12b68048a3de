#include "vesk/platform/terminal_input.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>

#include "vesk/platform/console.hpp"
#include "vesk/platform/detail/interrupted_read.hpp"
#include "vesk/platform/interrupt.hpp"

namespace vesk::platform {

namespace {

HANDLE input_handle() {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin)));
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

input_block read_standard_input(char* data, std::size_t size) {
    static const bool binary = [] {
        _setmode(_fileno(stdin), _O_BINARY);
        return true;
    }();
    static_cast<void>(binary);
    const auto step = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    const int got = _read(_fileno(stdin), data, step);
    if (got < 0) {
        return {0, errno};
    }
    return {static_cast<std::size_t>(got), 0};
}

std::string error_text(int error) {
    return std::strerror(error);
}

namespace {

// Ctrl+C ends the console's line read at once, while its handler runs on a thread of its own: an
// end of the read waits this long for the handler to record it before it is taken for Ctrl+Z.
constexpr std::uint64_t interrupt_grace_ms = 250;

}  // namespace

// The console edits the line itself; its text comes through standard_input as UTF-8. Ctrl+C and
// Ctrl+Break are recorded as an interrupt_catcher records them, so that the entry ends and the
// program says so.
struct typed_entry::state {
    std::istream* in = nullptr;
    HANDLE reader = nullptr;  // this thread, whose read an interrupt ends
    std::optional<interrupt_catcher> interrupts;
};

typed_entry::typed_entry() : state_(std::make_unique<state>()) {
    state_->in = &standard_input();
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                        &state_->reader, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        state_->reader = nullptr;
    }
    detail::set_interrupted_read(state_->reader);
    state_->interrupts.emplace();
}

typed_entry::~typed_entry() {
    state_->interrupts.reset();
    detail::set_interrupted_read(nullptr);
    if (state_->reader != nullptr) {
        CloseHandle(state_->reader);
    }
    discard_typed_input();
}

typed_line typed_entry::read_line(std::size_t room, const overflow_sink& overflow) {
    // Text handed to the overflow at once.
    constexpr std::size_t overflow_block = 64 * 1024;
    typed_line line;
    line.ended = false;
    std::string past;      // text past the room, not yet handed over
    bool held_cr = false;  // past the room: a CR that may begin the line end
    char c = 0;
    while (state_->in->get(c)) {
        if (c == '\n') {
            line.ended = true;
            break;
        }
        if (!line.cut) {
            if (line.text.size() < room) {
                line.text += c;
                continue;
            }
            line.cut = true;
            past = std::move(line.text);
            line.text.clear();
        }
        if (held_cr) {
            past += '\r';
        }
        held_cr = c == '\r';
        if (!held_cr) {
            past += c;
        }
        if (past.size() >= overflow_block) {
            if (overflow) {
                overflow(past);
            }
            past.clear();
        }
    }
    if (!line.ended && !wait_unless_interrupted(interrupt_grace_ms)) {
        line.interrupted = true;
    }
    if (line.cut) {
        if (held_cr && !line.ended) {
            past += '\r';
        }
        if (overflow && !past.empty()) {
            overflow(past);
        }
        return line;
    }
    // The console ends a line with CR LF.
    if (line.ended && !line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
    }
    return line;
}

void discard_typed_input() {
    const HANDLE in = input_handle();
    if (is_console(in)) {
        FlushConsoleInputBuffer(in);
    }
}

}  // namespace vesk::platform
