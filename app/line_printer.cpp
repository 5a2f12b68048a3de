#include "app/line_printer.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "app/text_columns.hpp"
#include "vesk/platform/console.hpp"
#include "vesk/platform/terminal_controls.hpp"
#include "vesk/text/show_controls.hpp"

namespace reelpost {

namespace {

// Where the console cannot tell the cursor column, blank the width of a classic console line.
constexpr unsigned console_width = 79;

// The window standard output shows, as the platform tells it.
line_printer::screen standard_screen() {
    return {[] { return vesk::platform::terminal_width().value_or(0); },
            vesk::platform::blank_to_line_end,
            vesk::platform::standard_terminal_controls().erase_line};
}

}  // namespace

line_printer::line_printer(std::ostream& out)
    : line_printer(
          out, [](unsigned) -> std::optional<unsigned> { return std::nullopt; },
          [](std::string_view) { return std::string(); }) {}

line_printer::line_printer(std::ostream& out, column_query column, title_writer title,
                           pace_clock pace, std::optional<screen> terminal)
    : out_(&out),
      ask_column_(std::move(column)),
      title_(std::move(title)),
      pace_(std::move(pace)),
      screen_(std::move(terminal)) {}

line_printer::~line_printer() {
    try {
        write_held_redraw();
        if (screen_ && line_open_) {
            out_->put('\n');
            out_->flush();
        }
    } catch (...) {
        // The program is ending; a line it could not draw is no reason to end it otherwise.
    }
}

line_printer line_printer::for_standard_output(pace_clock pace) {
    vesk::platform::redraw_target target = vesk::platform::standard_redraw_target();
    return line_printer(std::cout, vesk::platform::cursor_column, std::move(target.set_title),
                        target.screen ? std::move(pace) : nullptr,
                        target.screen ? std::optional<screen>(standard_screen()) : std::nullopt);
}

line_printer& line_printer::standard() {
    static line_printer printer = for_standard_output(std::chrono::steady_clock::now);
    return printer;
}

void line_printer::print(std::string_view text) {
    write_held_redraw();
    if (screen_ && line_open_ && !text.empty() && text.front() != '\n') {
        // Text glued to the end of a progress line would read as part of it.
        out_->put('\n');
        follow_cursor("\n");
    }
    if (!text.empty()) {
        line_open_ = false;
    }
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    follow_cursor(text);
    if (!text.empty()) {
        // The cursor has left the redrawn line: the next redraw is new to the screen.
        shown_line_.clear();
        shown_title_.clear();
    }
}

void line_printer::flush() {
    write_held_redraw();
    out_->flush();
}

void line_printer::print_flush(std::string_view text) {
    print(text);
    flush();
}

void line_printer::redraw(std::string_view line, std::string_view title, urgency when) {
    if (!pace_) {
        write_redraw(line, title);
        return;
    }
    if (line == shown_line_ && title == shown_title_) {
        // The screen already shows this state; a held older one is out of date.
        held_ = false;
        return;
    }
    if (when == urgency::at_once || !next_due_ || pace_() >= *next_due_) {
        write_redraw(line, title);
        return;
    }
    held_line_.assign(line);
    held_title_.assign(title);
    held_ = true;
}

void line_printer::redraw(const meter_line& line, std::string_view title, urgency when) {
    if (!screen_) {
        redraw(line.text(), title, when);
        return;
    }
    const unsigned width = screen_->width();
    std::string text = line.fitted(width);
    text += screen_->blank_to_end(static_cast<unsigned>(text.size() - 1),
                                  width == 0 ? meter_line::assumed_width : width);
    // A person's window title names the phase and the file, not the meter's counts.
    redraw(text, with_subject(line.title()), when);
}

void line_printer::show_title(std::string_view title) {
    if (!screen_) {
        return;
    }
    write_held_redraw();
    const std::string escape = title_(with_subject(title));
    if (escape.empty()) {
        return;
    }
    out_->write(escape.data(), static_cast<std::streamsize>(escape.size()));
    out_->flush();
    // The next redraw sets its own title again.
    shown_title_.clear();
}

void line_printer::set_title_subject(std::string_view subject) {
    // A file's name is outside text: in the title too, it must not read as another.
    subject_ = vesk::show_line_controls(subject);
}

std::string line_printer::with_subject(std::string_view title) const {
    return subject_.empty() ? std::string(title) : std::string(title) + " - " + subject_;
}

void line_printer::erase_line() {
    write_held_redraw();
    line_open_ = false;
    std::string text = "\r";
    const std::optional<unsigned> column = cursor_column();
    unsigned blanks = column ? *column : console_width;
    if (screen_) {
        // Blanks up to the window's edge would wrap onto the next row.
        const unsigned width = screen_->width();
        blanks = std::min(blanks, (width == 0 ? meter_line::assumed_width : width) - 1);
    }
    text.append(blanks, ' ');
    if (screen_ && !screen_->erases_line) {
        text += '\r';
    } else {
        // Erase-line control, then four spaces over it for a console that shows it as text.
        text += "\r\x1b[2K\r    \r";
    }
    print_flush(text);
}

void line_printer::say(const std::vector<std::string>& words) {
    if (!screen_) {
        return;
    }
    const unsigned width = screen_->width();
    // The last column stays free, as for the meter: a console wraps on reaching it.
    const std::size_t room = (width == 0 ? meter_line::assumed_width : width) - 1;
    std::string text;
    std::size_t column = 0;
    for (const std::string& word : words) {
        const std::size_t length = text_columns(word);
        if (column > 0 && column + 1 + length > room) {
            text += '\n';
            column = 0;
        } else if (column > 0) {
            text += ' ';
            ++column;
        }
        text += word;
        column += length;
    }
    text += '\n';
    print_flush(text);
}

std::optional<unsigned> line_printer::cursor_column() const {
    return ask_column_(known_column_);
}

void line_printer::write_redraw(std::string_view line, std::string_view title) {
    std::optional<std::chrono::steady_clock::time_point> start;
    if (pace_) {
        start = pace_();
    }
    redraw_buffer_ = title_(title);
    redraw_buffer_ += line;
    out_->write(redraw_buffer_.data(), static_cast<std::streamsize>(redraw_buffer_.size()));
    out_->flush();
    follow_cursor(line);
    line_open_ = true;
    if (pace_) {
        const auto took = pace_() - *start;
        next_due_ = *start + std::max<std::chrono::steady_clock::duration>(
                                 redraw_interval, slow_write_factor * took);
        shown_line_.assign(line);
        shown_title_.assign(title);
        held_ = false;
    }
}

void line_printer::write_held_redraw() {
    if (held_) {
        write_redraw(held_line_, held_title_);
    }
}

void line_printer::follow_cursor(std::string_view text) {
    const std::size_t line_start = text.find_last_of("\r\n");
    if (line_start == std::string_view::npos) {
        known_column_ += static_cast<unsigned>(text.size());
    } else {
        known_column_ = static_cast<unsigned>(text.size() - line_start - 1);
    }
}

}  // namespace reelpost
