#include "app/description_input.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/input_rules.hpp"
#include "app/interruption.hpp"
#include "vesk/platform/console.hpp"
#include "vesk/platform/terminal_input.hpp"
#include "vesk/text/ascii.hpp"

namespace reelpost {

namespace {

constexpr std::string_view line_end = "\r\n";
// Bytes asked of a pipe at once.
constexpr std::size_t read_block = 64 * 1024;

// White space the description loses at its ends, held while it may still turn out to be inside
// the text; more than the text has room for is only counted.
class held_space {
  public:
    void add(char c, std::size_t room) {
        if (bytes_.size() < room) {
            bytes_ += c;
        } else {
            overflow_ = true;
        }
    }
    void mark_overflow() { overflow_ = true; }
    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    [[nodiscard]] bool overflow() const { return overflow_; }
    void clear() {
        bytes_.clear();
        overflow_ = false;
    }

  private:
    std::string bytes_;
    bool overflow_ = false;
};

// The description trimmed as it is read, so that input of any length takes bounded memory: white
// space before the first other byte is skipped, white space after the last one is held, and once
// the text can no longer pass the input rules (too long, or markup) nothing more is kept. The text
// is then one the rules refuse, so that the caller reports it with the rules' own message.
class description_text {
  public:
    void add(char c) {
        if (hopeless_) {
            return;
        }
        if (vesk::is_ascii_space(c)) {
            if (!kept_.empty()) {
                trailing_.add(c, room());
            }
            return;
        }
        const char byte[] = {c};
        if (has_markup(std::string_view(byte, 1)) || trailing_.overflow() ||
            kept_.size() + trailing_.bytes().size() + 1 > longest_description) {
            hopeless_ = true;
            kept_ += c;
            kept_.resize(std::max(kept_.size(), longest_description + 1), c);
            return;
        }
        kept_ += trailing_.bytes();
        trailing_.clear();
        kept_ += c;
    }

    // White space held elsewhere (a typed line's), now known to lie before another byte.
    void add(const held_space& held) {
        for (const char c : held.bytes()) {
            add(c);
        }
        if (held.overflow() && !kept_.empty()) {
            trailing_.mark_overflow();
        }
    }

    [[nodiscard]] bool hopeless() const { return hopeless_; }
    // Bytes the text can still take.
    [[nodiscard]] std::size_t room() const {
        return kept_.size() < longest_description ? longest_description - kept_.size() : 0;
    }
    // The text without white space at either end.
    [[nodiscard]] std::string take() { return std::move(kept_); }

  private:
    std::string kept_;
    held_space trailing_;
    bool hopeless_ = false;
};

// The report for a failed read of standard input.
[[noreturn]] void fail_reading(int error) {
    throw std::runtime_error("Error reading standard input: " + vesk::platform::error_text(error));
}

using block_reader = std::function<vesk::platform::input_block(char*, std::size_t)>;

std::string read_piped(const block_reader& read) {
    description_text text;
    std::array<char, read_block> block{};
    // Reading stops once the text can no longer be valid: a file of any size, a device without
    // end, or a video piped by mistake costs no more than one block.
    while (!text.hopeless()) {
        const vesk::platform::input_block got = read(block.data(), block.size());
        if (got.error != 0) {
            fail_reading(got.error);
        }
        if (got.count == 0) {
            break;
        }
        for (std::size_t i = 0; i < got.count && !text.hopeless(); ++i) {
            text.add(block[i]);
        }
    }
    return text.take();
}

// The typed text line by line. Each line loses its trailing white space and is joined with CR
// LF; three presses of Enter end the entry: the line's own, one empty line, which makes the text
// end with "\r\n\r\n", and a second empty line, which stops. An Enter that came inside a marked
// paste is part of the text and never one of the two that stop it. A text that can no longer be
// valid is still read to the end of the entry, so that nothing the user typed or pasted is left
// for the shell, but no more of it is kept.
class typed_text {
  public:
    void add(char c) {
        ++length_;
        last_cr_ = c == '\r';
        if (vesk::is_ascii_space(c)) {
            line_space_.add(c, text_.room());
        } else {
            text_.add(line_space_);
            text_.add(c);
            line_space_.clear();
            blank_ = false;
        }
    }

    // The line ends; true when that ends the entry. `typed`: its Enter came outside a paste.
    [[nodiscard]] bool end_line(bool typed) {
        // A CR before the LF belongs to the line end, as text mode on Windows takes it, else a
        // console that sends CR LF could never meet the stop rule.
        const bool empty = length_ == 0 || (length_ == 1 && last_cr_);
        // The text ends with "\r\n\r\n" when at least two lines came and the last had nothing.
        if (empty && typed && lines_ >= 2 && last_blank_typed_) {
            return true;
        }
        for (const char end : line_end) {
            text_.add(end);
        }
        ++lines_;
        last_blank_typed_ = blank_ && typed;
        line_space_.clear();
        length_ = 0;
        blank_ = true;
        last_cr_ = false;
        return false;
    }

    // Bytes of the line so far.
    [[nodiscard]] std::size_t length() const { return length_; }
    // Bytes the text can still take: a line longer than that can only be trailing white space
    // or make the text too long, so past it nothing more needs to be shown.
    [[nodiscard]] std::size_t room() const { return text_.room(); }
    [[nodiscard]] std::string take() { return text_.take(); }

  private:
    description_text text_;
    held_space line_space_;  // trailing white space of the line so far
    std::size_t lines_ = 0;
    std::size_t length_ = 0;
    bool blank_ = true;  // nothing but white space so far
    bool last_cr_ = false;
    bool last_blank_typed_ = false;
};

constexpr std::string_view prompt =
    "\nPlease enter a description. Press Enter/Return thrice when you are done.\n";

// Lines from a stream end at LF; the console's end of input ends the entry too, and what was
// typed up to there is kept.
std::string read_typed(std::istream& in, line_printer& out) {
    out.print_flush(std::string(prompt));
    typed_text text;
    for (;;) {
        char c = 0;
        bool ended = false;
        while (in.get(c)) {
            if (c == '\n') {
                ended = true;
                break;
            }
            text.add(c);
        }
        if (!ended || text.end_line(true)) {
            break;
        }
    }
    return text.take();
}

}  // namespace

std::string read_typed_description(const line_source& next_line, line_printer& out) {
    out.print_flush(std::string(prompt));
    typed_text text;
    const vesk::platform::overflow_sink overflow = [&text](std::string_view bytes) {
        for (const char c : bytes) {
            text.add(c);
        }
    };
    for (;;) {
        const vesk::platform::typed_line line = next_line(text.room(), overflow);
        // Ended as every other phase is: the run says that nothing was registered.
        if (line.interrupted) {
            throw run_interrupted{};
        }
        for (const char c : line.text) {
            text.add(c);
        }
        if (line.error != 0) {
            fail_reading(line.error);
        }
        if (!line.ended || text.end_line(!line.pasted)) {
            break;
        }
    }
    return text.take();
}

std::string read_description(line_printer& out) {
    if (!vesk::platform::stdin_is_terminal()) {
        return read_piped(vesk::platform::read_standard_input);
    }
    // The prompt goes out before the terminal is prepared: the entry starts on the line below it.
    std::optional<vesk::platform::typed_entry> entry;
    return read_typed_description(
        [&entry](std::size_t room, const vesk::platform::overflow_sink& overflow) {
            if (!entry) {
                entry.emplace();
            }
            return entry->read_line(room, overflow);
        },
        out);
}

std::string read_description(std::istream& in, bool interactive, line_printer& out) {
    if (interactive) {
        return read_typed(in, out);
    }
    return read_piped([&in](char* data, std::size_t size) {
        in.read(data, static_cast<std::streamsize>(size));
        return vesk::platform::input_block{static_cast<std::size_t>(in.gcount()), 0};
    });
}

}  // namespace reelpost
