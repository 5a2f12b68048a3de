#include "vesk/platform/terminal_input.hpp"

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "vesk/platform/detail/interrupt_record.hpp"
#include "vesk/platform/detail/key_filter.hpp"
#include "vesk/platform/interrupt.hpp"
#include "vesk/platform/terminal_controls.hpp"

namespace vesk::platform {

namespace {

// Bracketed paste: the terminal sends a paste between these marks once asked to.
constexpr std::string_view marking_on = "\x1b[?2004h";
constexpr std::string_view marking_off = "\x1b[?2004l";
// After an ESC, the rest of a key's sequence comes at once; a pause this long ends it.
constexpr int sequence_pause_ms = 100;

// Signals that end or stop the program while a line is typed; the terminal is put back first,
// and set up for the entry again when a stopped program goes on.
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr std::size_t handled_count = std::size(handled_signals);

// What a signal handler needs to put the terminal back: plain data, set before the handlers are
// installed and read only by them and by the entry's own end.
struct terminal_restore {
    int in = -1;
    int out = -1;
    bool has_modes = false;
    termios modes{};
    int flags = -1;
    bool marking = false;
    bool has_editing_modes = false;  // the entry's own, kept while the program is stopped
    termios editing_modes{};
};
terminal_restore restore;
// Set when a stopped entry goes on: the line is drawn again, since the shell drew over it.
volatile sig_atomic_t redraw_wanted = 0;
// The key the editor redraws its line on.
constexpr char redraw_key = '\x12';

void write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t done = write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

// What follows is safe in a signal handler: write, tcgetattr, tcsetattr, fcntl, tcflush and
// sigaction only.
void put_modes_back() noexcept {
    if (restore.marking) {
        write_all(restore.out, marking_off);
    }
    if (restore.has_modes) {
        tcsetattr(restore.in, TCSANOW, &restore.modes);
    }
    if (restore.flags >= 0) {
        fcntl(restore.in, F_SETFL, restore.flags);
    }
}

void put_terminal_back() noexcept {
    const int saved_errno = errno;
    put_modes_back();
    tcflush(restore.in, TCIFLUSH);
    errno = saved_errno;
}

extern "C" void on_signal(int signal_number);

void handle(int signal_number) noexcept {
    struct sigaction ours {};
    ours.sa_handler = on_signal;
    sigemptyset(&ours.sa_mask);
    sigaction(signal_number, &ours, nullptr);
}

extern "C" void on_signal(int signal_number) {
    const int saved_errno = errno;
    if (signal_number == SIGCONT) {
        // Going on after a stop: the entry's modes and marking again, and the next stop handled.
        if (restore.has_editing_modes) {
            tcsetattr(restore.in, TCSANOW, &restore.editing_modes);
            restore.has_editing_modes = false;
            redraw_wanted = 1;
            if (restore.marking) {
                write_all(restore.out, marking_on);
            }
            handle(SIGTSTP);
        }
        errno = saved_errno;
        return;
    }
    // The first interrupt ends the entry by the program's own way out, which says so; a second
    // one ends the program as the signal does.
    if ((signal_number == SIGINT || signal_number == SIGTERM) &&
        detail::record_interrupt(signal_number)) {
        errno = saved_errno;
        return;
    }
    if (signal_number == SIGTSTP) {
        restore.has_editing_modes = tcgetattr(restore.in, &restore.editing_modes) == 0;
        put_modes_back();
    } else {
        put_terminal_back();
    }
    // The program ends or stops as the signal does without a handler; the raise takes effect
    // when the handler returns and unblocks it.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

// The locale the editor reads characters in: the user's, or UTF-8 when that is the bare C locale,
// which would take every byte of a multibyte character for a character of its own.
locale_t editing_locale() {
    locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (chosen != nullptr && std::strcmp(nl_langinfo_l(CODESET, chosen), "ANSI_X3.4-1968") != 0) {
        return chosen;
    }
    if (chosen != nullptr) {
        freelocale(chosen);
    }
    return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
}

// Where the editor echoes: the terminal. Standard output when it is that terminal, else the
// terminal itself, so that output redirected to a file holds only the program's own bytes.
std::FILE* echo_stream(bool& owned) {
    owned = false;
    if (isatty(STDOUT_FILENO) != 0) {
        return stdout;
    }
    const char* const name = ttyname(STDIN_FILENO);
    int fd = name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) {
        fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    std::FILE* const stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return stdout;
    }
    owned = true;
    return stream;
}

char* no_prompt(EditLine* /*editor*/) {
    static char empty[] = "";
    return empty;
}

}  // namespace

struct typed_entry::state {
    EditLine* editor = nullptr;
    std::FILE* echo = nullptr;
    bool owns_echo = false;
    locale_t locale = static_cast<locale_t>(nullptr);
    locale_t previous_locale = static_cast<locale_t>(nullptr);
    struct sigaction previous[handled_count] = {};
    bool installed[handled_count] = {};
    detail::key_filter keys;
    std::string pending;  // filtered bytes the editor has not taken yet
    std::size_t taken = 0;
    mbstate_t shift{};
    int read_error = 0;
    bool interrupted = false;
};

namespace {

typed_entry::state* state_of(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<typed_entry::state*>(data);
}

// The editor's reader: bytes of the terminal through the key filter, as wide characters of the
// editing locale. 1: a character; 0: the end of input; -1: a failed read.
int read_key(EditLine* editor, wchar_t* key) {
    typed_entry::state& entry = *state_of(editor);
    for (;;) {
        while (entry.taken < entry.pending.size()) {
            const char byte = entry.pending[entry.taken++];
            const std::size_t got = std::mbrtowc(key, &byte, 1, &entry.shift);
            if (got == static_cast<std::size_t>(-2)) {
                continue;  // a character begun
            }
            if (got == static_cast<std::size_t>(-1)) {
                entry.shift = {};  // no character of the locale: dropped
                continue;
            }
            if (got == 0) {
                continue;  // a NUL byte is no text
            }
            return 1;
        }
        entry.pending.clear();
        entry.taken = 0;
        if (entry.keys.inside_sequence()) {
            pollfd waiting{STDIN_FILENO, POLLIN, 0};
            const int ready = poll(&waiting, 1, sequence_pause_ms);
            if (ready == 0) {
                entry.keys.pause();
                continue;
            }
        }
        if (interrupt_requested()) {
            entry.interrupted = true;
            return -1;
        }
        unsigned char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            entry.keys.take(byte, entry.pending);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            if (redraw_wanted != 0) {
                redraw_wanted = 0;
                entry.pending.assign(1, redraw_key);
            }
            continue;
        }
        if (got < 0) {
            entry.read_error = errno;
            return -1;
        }
        return 0;
    }
}

// Keys of common terminals that the editor's defaults may not know; TAB, which is text.
struct key_binding {
    const char* keys;
    const char* command;
};
constexpr key_binding extra_keys[] = {
    {"\x1b[H", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},
    {"\x1bOH", "ed-move-to-beg"},
    {"\x1bOF", "ed-move-to-end"},
    {"\x1b[1~", "ed-move-to-beg"},
    {"\x1b[4~", "ed-move-to-end"},
    {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"},
    {"\x1b[1;5C", "em-next-word"},
    {"\x1b[1;5D", "ed-prev-word"},
    {"\x1b[1;3C", "em-next-word"},
    {"\x1b[1;3D", "ed-prev-word"},
    {"\t", "ed-insert"},
    // Quoted insert would put control bytes into the text.
    {"^V", "ed-unassigned"},
    {"^R", "ed-redisplay"},
};

}  // namespace

input_block read_standard_input(char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, data, size);
        if (got >= 0) {
            return {static_cast<std::size_t>(got), 0};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return {0, errno};
        }
        // Non-blocking: wait until there is something to read (or the writer is gone).
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        if (poll(&waiting, 1, -1) < 0 && errno != EINTR) {
            return {0, errno};
        }
    }
}

std::string error_text(int error) {
    return std::strerror(error);
}

typed_entry::typed_entry() : state_(std::make_unique<state>()) {
    state_->echo = echo_stream(state_->owns_echo);
    restore = {};
    restore.in = STDIN_FILENO;
    restore.out = fileno(state_->echo);
    restore.has_modes = tcgetattr(STDIN_FILENO, &restore.modes) == 0;
    // The editor reads byte by byte and waits for each: a non-blocking terminal is made blocking
    // for the entry and given back as it was.
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        restore.flags = flags;
        fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
    }

    for (std::size_t i = 0; i < handled_count; ++i) {
        // A signal the program was started to ignore stays ignored.
        if (sigaction(handled_signals[i], nullptr, &state_->previous[i]) == 0 &&
            state_->previous[i].sa_handler != SIG_IGN) {
            handle(handled_signals[i]);
            state_->installed[i] = true;
        }
    }

    state_->locale = editing_locale();
    if (state_->locale != static_cast<locale_t>(nullptr)) {
        state_->previous_locale = uselocale(state_->locale);
    }
    std::fflush(stdout);
    state_->editor = el_init("reelpost", stdin, state_->echo, state_->echo);
    if (state_->editor != nullptr) {
        el_set(state_->editor, EL_CLIENTDATA, state_.get());
        el_set(state_->editor, EL_SIGNAL, 0);
        el_set(state_->editor, EL_EDITOR, "emacs");
        el_set(state_->editor, EL_PROMPT, no_prompt);
        el_set(state_->editor, EL_GETCFN, read_key);
        // Keys arrive as the terminal sends them: a pasted CR LF must stay one line end.
        el_set(state_->editor, EL_SETTY, "-d", "-icrnl", "-inlcr", nullptr);
        for (const key_binding& key : extra_keys) {
            el_set(state_->editor, EL_BIND, key.keys, key.command, nullptr);
        }
    }
    if (standard_terminal_controls().paste_marks) {
        restore.marking = true;
        write_all(restore.out, marking_on);
    }
}

typed_entry::~typed_entry() {
    std::fflush(state_->echo);
    if (state_->editor != nullptr) {
        el_end(state_->editor);
    }
    put_terminal_back();
    restore.marking = false;
    if (state_->previous_locale != static_cast<locale_t>(nullptr)) {
        uselocale(state_->previous_locale);
    }
    if (state_->locale != static_cast<locale_t>(nullptr)) {
        freelocale(state_->locale);
    }
    for (std::size_t i = 0; i < handled_count; ++i) {
        if (state_->installed[i]) {
            sigaction(handled_signals[i], &state_->previous[i], nullptr);
        }
    }
    if (state_->owns_echo) {
        std::fclose(state_->echo);
    }
}

typed_line typed_entry::read_line() {
    typed_line line;
    if (state_->editor == nullptr) {
        line.ended = false;
        line.error = ENOTTY;
        return line;
    }
    int count = 0;
    state_->read_error = 0;
    const char* const got = el_gets(state_->editor, &count);
    if (state_->interrupted) {
        line.ended = false;
        line.interrupted = true;
        return line;
    }
    // The editor reads no further than the line end, so the marks seen so far are those before it.
    line.pasted = state_->keys.in_paste();
    if (got == nullptr || count <= 0) {
        line.ended = false;
        line.error = state_->read_error;
        return line;
    }
    std::string_view text(got, static_cast<std::size_t>(count));
    line.ended = !text.empty() && text.back() == '\n';
    if (line.ended) {
        text.remove_suffix(1);
    }
    line.text = text;
    line.error = state_->read_error;
    return line;
}

void discard_typed_input() {
    // A background job that asks its terminal to flush is stopped by it.
    if (isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

}  // namespace vesk::platform
