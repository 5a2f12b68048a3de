#include "app/description_input.hpp"

#include <algorithm>
#include <array>
#include <iostream>

#include "app/input_rules.hpp"
#include "vesk/platform/console.hpp"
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

std::string read_piped(std::istream& in) {
    description_text text;
    std::array<char, read_block> block{};
    // Reading stops once the text can no longer be valid: a file of any size, a device without
    // end, or a video piped by mistake costs no more than one block.
    while (!text.hopeless() && in) {
        in.read(block.data(), block.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < count && !text.hopeless(); ++i) {
            text.add(block[i]);
        }
    }
    return text.take();
}

// A typed line ends at LF; a CR before it belongs to the line end, as text mode on Windows takes
// it, else a console that sends CR LF could never meet the stop rule. Each line loses its trailing
// white space and is joined with CR LF; three presses of Enter end the entry (the line's own, one
// empty line, which makes the text end with "\r\n\r\n", and a second empty line, which stops).
// A text that can no longer be valid is still read to the end of the entry, so that nothing the
// user typed or pasted is left for the shell, but no more of it is kept.
std::string read_typed(std::istream& in, line_printer& out) {
    out.print_flush("\nPlease enter a description. Press Enter/Return thrice when you are done.\n");
    description_text text;
    std::size_t lines = 0;
    bool last_line_blank = false;
    for (;;) {
        held_space line_space;  // trailing white space of the line so far
        std::size_t length = 0;
        bool blank = true;  // nothing but white space so far
        bool last_cr = false;
        char c = 0;
        bool ended = false;
        while (in.get(c)) {
            if (c == '\n') {
                ended = true;
                break;
            }
            ++length;
            last_cr = c == '\r';
            if (vesk::is_ascii_space(c)) {
                line_space.add(c, text.room());
            } else {
                text.add(line_space);
                text.add(c);
                line_space.clear();
                blank = false;
            }
        }
        // The console's end of input ends the entry too; what was typed up to there is kept.
        if (!ended && length == 0) {
            break;
        }
        const bool empty = length == 0 || (length == 1 && last_cr);
        // The text ends with "\r\n\r\n" when at least two lines came and the last had nothing.
        if (empty && lines >= 2 && last_line_blank) {
            break;
        }
        for (const char end : line_end) {
            text.add(end);
        }
        ++lines;
        last_line_blank = blank;
        if (!ended) {
            break;
        }
    }
    return text.take();
}

}  // namespace

std::string read_description() {
    return read_description(vesk::platform::standard_input(), vesk::platform::stdin_is_terminal(),
                            line_printer::standard());
}

std::string read_description(std::istream& in, bool interactive, line_printer& out) {
    return interactive ? read_typed(in, out) : read_piped(in);
}

}  // namespace reelpost
