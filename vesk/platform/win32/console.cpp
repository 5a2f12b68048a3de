#include "vesk/platform/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "vesk/platform/detail/saved_title.hpp"
#include "vesk/platform/detail/title_text.hpp"
#include "vesk/platform/detail/utf16.hpp"
#include "vesk/platform/terminal_controls.hpp"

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

// The length of `text` up to a UTF-8 sequence its end cuts short; bytes that start no sequence
// count as whole (they are shown as U+FFFD).
std::size_t whole_sequences(std::string_view text) {
    const std::size_t look_back = std::min<std::size_t>(text.size(), 3);
    for (std::size_t back = 1; back <= look_back; ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: the lead is further back
        }
        // 0xF8 and above start no sequence at all.
        const std::size_t length = byte >= 0xF8   ? 1
                                   : byte >= 0xF0 ? 4
                                   : byte >= 0xE0 ? 3
                                   : byte >= 0xC0 ? 2
                                                  : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size();
}

bool write_console(HANDLE console, std::string_view text) {
    const std::wstring wide = detail::to_utf16_shown(text);
    // Older consoles refuse very long writes; a step never ends between a surrogate pair.
    constexpr std::size_t step = 8192;
    for (std::size_t done = 0; done < wide.size();) {
        std::size_t count = std::min(step, wide.size() - done);
        if (done + count < wide.size() && IS_HIGH_SURROGATE(wide[done + count - 1])) {
            --count;
        }
        DWORD written = 0;
        if (WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written,
                          nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// std::cout's writer on a console: UTF-8 in, UTF-16 to WriteConsoleW out. A sequence cut by a
// flush waits for its rest.
class console_writer : public std::streambuf {
  public:
    explicit console_writer(HANDLE console) : console_(console) {
        setp(buffer_, std::end(buffer_));
    }
    ~console_writer() override {
        sync();
        write_console(console_,
                      std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    }
    console_writer(const console_writer&) = delete;
    console_writer& operator=(const console_writer&) = delete;

  protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        const std::size_t whole = whole_sequences(held);
        if (!write_console(console_, held.substr(0, whole))) {
            return -1;
        }
        const std::size_t rest = held.size() - whole;
        std::memmove(buffer_, held.data() + whole, rest);
        setp(buffer_, std::end(buffer_));
        pbump(static_cast<int>(rest));
        return 0;
    }

  private:
    HANDLE console_;
    char buffer_[4096];
};

// std::cout's writer on a file or pipe, in binary mode: every LF that no CR precedes in the same
// write goes out as CR LF, so that each line ends in exactly one CR LF. The C library's text mode
// would write a CR LF that came from outside (a piped description, a service's header block) as
// CR CR LF. A CR that ends one write is a text of its own (the line erase ends so), and an LF
// that starts the next one still gets its CR.
class line_end_writer : public std::streambuf {
  public:
    explicit line_end_writer(std::streambuf* next) : next_(next) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            const char* const start = text + done;
            const auto* const line_end = static_cast<const char*>(
                std::memchr(start, '\n', static_cast<std::size_t>(count - done)));
            const std::streamsize piece = line_end ? line_end - start : count - done;
            if (piece > 0 && next_->sputn(start, piece) != piece) {
                return done;
            }
            done += piece;
            if (line_end) {
                const bool after_cr = line_end > text && line_end[-1] == '\r';
                if ((!after_cr && next_->sputc('\r') == traits_type::eof()) ||
                    next_->sputc('\n') == traits_type::eof()) {
                    return done;
                }
                ++done;
            }
        }
        return done;
    }

    int sync() override { return next_->pubsync(); }

  private:
    std::streambuf* next_;
};

// std::cin's reader on a console: ReadConsoleW's UTF-16 out as UTF-8. A surrogate pair cut by
// a read waits for its second half.
class console_reader : public std::streambuf {
  public:
    explicit console_reader(HANDLE console) : console_(console) {}

  protected:
    int_type underflow() override {
        while (gptr() == egptr()) {
            if (ended_) {
                return traits_type::eof();
            }
            read_more();
        }
        return traits_type::to_int_type(*gptr());
    }

  private:
    void read_more() {
        std::size_t count = 0;
        if (carried_ != 0) {
            wide_[count++] = carried_;
            carried_ = 0;
        }
        DWORD read = 0;
        if (ReadConsoleW(console_, wide_ + count, static_cast<DWORD>(std::size(wide_) - count),
                         &read, nullptr) == 0 ||
            read == 0) {
            ended_ = true;
        }
        count += read;
        // Ctrl+Z is the console's end of input, as the C library's text mode takes it.
        const wchar_t* const end_of_input = std::find(wide_, wide_ + count, L'\x1a');
        if (end_of_input != wide_ + count) {
            count = static_cast<std::size_t>(end_of_input - wide_);
            ended_ = true;
        } else if (!ended_ && count > 0 && IS_HIGH_SURROGATE(wide_[count - 1])) {
            carried_ = wide_[--count];
        }
        text_ = detail::to_utf8(std::wstring_view(wide_, count));
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

    HANDLE console_;
    wchar_t wide_[1024] = {};
    wchar_t carried_ = 0;
    bool ended_ = false;
    std::string text_;
};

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

std::optional<unsigned> terminal_width() {
    const HANDLE out = handle_of(stdout);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!is_console(out) || GetConsoleScreenBufferInfo(out, &info) == 0) {
        return std::nullopt;
    }
    // The window, not the buffer: what lies beyond the window's right edge is not seen.
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

terminal_controls standard_terminal_controls() {
    return {true, true, false};
}

std::string blank_to_line_end(unsigned column, unsigned width) {
    return std::string(column + 1 < width ? width - 1 - column : 0, ' ');
}

std::string console_title(std::string_view title) {
    // Once the interrupt handler has put the user's title back, the process is on its way out.
    detail::set_title_unless_held_back(
        detail::to_utf16_shown(detail::title_without_controls(title)));
    return {};
}

// The console's title is set by a call, whatever standard output is.
redraw_target standard_redraw_target() {
    return {cursor_column(0).has_value(), console_title};
}

std::istream& standard_input() {
    static const bool prepared = [] {
        const HANDLE in = handle_of(stdin);
        if (is_console(in)) {
            // Made once and never freed: std::cin, which outlives every object of ours, reads
            // through it to the end.
            std::cin.rdbuf(new console_reader(in));
        } else {
            _setmode(_fileno(stdin), _O_BINARY);
        }
        return true;
    }();
    static_cast<void>(prepared);
    return std::cin;
}

console_output::console_output() {
    const HANDLE out = handle_of(stdout);
    std::fflush(stdout);
    if (is_console(out)) {
        writer_ = std::make_unique<console_writer>(out);
    } else if (_setmode(_fileno(stdout), _O_BINARY) != -1) {
        binary_ = true;
        writer_ = std::make_unique<line_end_writer>(std::cout.rdbuf());
    } else {
        return;
    }
    previous_ = std::cout.rdbuf(writer_.get());
}

console_output::~console_output() {
    if (writer_) {
        std::cout.flush();
        std::cout.rdbuf(previous_);
    }
    if (binary_) {
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_TEXT);
    }
}

}  // namespace vesk::platform
