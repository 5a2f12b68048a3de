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
    std::string raw;  // bytes of the terminal not yet through the filter, from raw_at on
    std::size_t raw_at = 0;
    std::string pending;  // filtered bytes the editor has not taken yet
    std::size_t taken = 0;
    std::string character;  // the bytes of a character begun
    mbstate_t shift{};
    int read_error = 0;
    bool interrupted = false;
    // The line's bound, and where its text goes once past it.
    std::size_t room = 0;
    const overflow_sink* overflow = nullptr;
    bool dropping = false;  // past the room, until a line end typed outside a paste
    bool cut = false;       // the line went past its room
    int drop_sequence = 0;  // past the room: 1 after an ESC, 2 inside CSI, 3 inside SS3
    std::string dropped;    // text past the room not yet handed to the overflow
};

namespace {

typed_entry::state* state_of(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<typed_entry::state*>(data);
}

// Text handed to the overflow at once; a paste of any length is held no longer than this.
constexpr std::size_t overflow_block = 64 * 1024;

void hand_over(typed_entry::state& entry) {
    if (entry.overflow != nullptr && *entry.overflow && !entry.dropped.empty()) {
        (*entry.overflow)(entry.dropped);
    }
    entry.dropped.clear();
}

// The line has its room: what the editor holds, and the character that did not fit, go to the
// overflow, and from now on so does the rest of the line.
void begin_dropping(typed_entry::state& entry, EditLine* editor) {
    const LineInfo* const shown = el_line(editor);
    entry.dropped.assign(shown->buffer, shown->lastchar);
    entry.dropped += entry.character;
    entry.character.clear();
    entry.shift = {};
    entry.dropping = true;
    entry.cut = true;
    entry.drop_sequence = 0;
}

// One filtered byte past the room; true at the line end, which the editor then gets. Editing
// keys (an ESC and its sequence) and control bytes are no text and are dropped.
bool drop(typed_entry::state& entry, unsigned char byte) {
    if (entry.drop_sequence == 1) {
        entry.drop_sequence = byte == '[' ? 2 : byte == 'O' ? 3 : 0;
        return false;
    }
    if (entry.drop_sequence == 3) {
        entry.drop_sequence = 0;
        return false;
    }
    if (entry.drop_sequence == 2) {
        if (byte >= 0x40 && byte <= 0x7E) {
            entry.drop_sequence = 0;
        }
        return false;
    }
    if ((byte == '\r' || byte == '\n') && !entry.keys.in_paste()) {
        entry.dropping = false;
        hand_over(entry);
        return true;
    }
    if (byte == 0x1B) {
        entry.drop_sequence = 1;
    } else if (byte >= 0x20 || byte == '\t' || byte == '\r') {
        entry.dropped += static_cast<char>(byte);
        if (entry.dropped.size() >= overflow_block) {
            hand_over(entry);
        }
    }
    return false;
}

// Text the editor inserts, as opposed to a key that edits.
bool is_text(wchar_t key) {
    return key >= 0x20 && key != 0x7F;
}

std::size_t line_length(EditLine* editor) {
    const LineInfoW* const line = el_wline(editor);
    return static_cast<std::size_t>(line->lastchar - line->buffer);
}

// Where the next byte of the terminal comes from: what is read ahead first, else one read of
// what the terminal has. 1: a byte; 0: the end of input; -1: a failed read (errno).
int next_byte(typed_entry::state& entry, unsigned char& byte) {
    if (entry.raw_at == entry.raw.size()) {
        entry.raw.resize(overflow_block);
        const ssize_t got = read(STDIN_FILENO, entry.raw.data(), entry.raw.size());
        entry.raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        entry.raw_at = 0;
        if (got <= 0) {
            return got == 0 ? 0 : -1;
        }
    }
    byte = static_cast<unsigned char>(entry.raw[entry.raw_at++]);
    return 1;
}

// The editor's reader: bytes of the terminal through the key filter, as wide characters of the
// editing locale; past the line's room, bytes to the overflow. 1: a character; 0: the end of
// input; -1: a failed read.
int read_key(EditLine* editor, wchar_t* key) {
    typed_entry::state& entry = *state_of(editor);
    for (;;) {
        while (entry.taken < entry.pending.size()) {
            const char byte = entry.pending[entry.taken++];
            if (entry.dropping) {
                if (drop(entry, static_cast<unsigned char>(byte))) {
                    *key = L'\n';
                    return 1;
                }
                continue;
            }
            entry.character += byte;
            const std::size_t got = std::mbrtowc(key, &byte, 1, &entry.shift);
            if (got == static_cast<std::size_t>(-2)) {
                continue;  // a character begun
            }
            if (got == static_cast<std::size_t>(-1) || got == 0) {
                // No character of the locale, or a NUL byte, which is no text: dropped.
                entry.shift = {};
                entry.character.clear();
                continue;
            }
            if (is_text(*key) && line_length(editor) >= entry.room) {
                begin_dropping(entry, editor);
                continue;
            }
            entry.character.clear();
            return 1;
        }
        entry.pending.clear();
        entry.taken = 0;
        if (entry.keys.inside_sequence() && entry.raw_at == entry.raw.size()) {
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
        const int got = next_byte(entry, byte);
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
        hand_over(entry);
        if (got < 0) {
            entry.read_error = errno;
            return -1;
        }
        return 0;
    }
}

// Keys typed before the entry took the terminal wait in its line discipline, in canonical mode a
// line at a time. They are read now, before the editor's modes are set: there an end of input
// typed ahead would come as a NUL byte and be lost, while here it is a read of no bytes, and
// stands for the terminal's end-of-input key. Only what is waiting is read; nothing is waited for.
void take_typed_ahead(typed_entry::state& entry, const termios& modes) {
    if ((modes.c_lflag & ICANON) == 0 || tcgetpgrp(STDIN_FILENO) != getpgrp()) {
        return;
    }
    // The line discipline holds at most 4 KiB; the bound only guards against a terminal that
    // keeps answering.
    constexpr int most_reads = 256;
    const char end_key =
        modes.c_cc[VEOF] != _POSIX_VDISABLE ? static_cast<char>(modes.c_cc[VEOF]) : '\x04';
    for (int i = 0; i < most_reads; ++i) {
        pollfd waiting{STDIN_FILENO, POLLIN, 0};
        if (poll(&waiting, 1, 0) != 1 || (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return;
        }
        char line[4096];
        const ssize_t got = read(STDIN_FILENO, line, sizeof line);
        if (got < 0) {
            return;
        }
        if (got == 0) {
            entry.raw += end_key;
        } else {
            entry.raw.append(line, static_cast<std::size_t>(got));
        }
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

    take_typed_ahead(*state_, restore.modes);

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

typed_line typed_entry::read_line(std::size_t room, const overflow_sink& overflow) {
    typed_line line;
    if (state_->editor == nullptr) {
        line.ended = false;
        line.error = ENOTTY;
        return line;
    }
    int count = 0;
    state_->read_error = 0;
    state_->room = room;
    state_->overflow = &overflow;
    state_->cut = false;
    const char* const got = el_gets(state_->editor, &count);
    state_->overflow = nullptr;
    state_->dropping = false;
    state_->dropped.clear();
    if (state_->interrupted) {
        line.ended = false;
        line.interrupted = true;
        return line;
    }
    // The editor reads no further than the line end, so the marks seen so far are those before it.
    line.pasted = state_->keys.in_paste();
    line.cut = state_->cut;
    if (line.cut) {
        line.ended = got != nullptr && count > 0 && got[count - 1] == '\n';
        line.error = state_->read_error;
        return line;
    }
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
