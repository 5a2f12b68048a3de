#include "app/line_printer.hpp"

#include <iostream>
#include <utility>

#include "vesk/platform/console.hpp"

namespace reelpost {

line_printer::line_printer(std::ostream& out)
    : line_printer(
          out, [](unsigned) -> std::optional<unsigned> { return std::nullopt; },
          [](std::string_view) { return std::string(); }) {}

line_printer::line_printer(std::ostream& out, column_query column, title_writer title)
    : out_(&out), ask_column_(std::move(column)), title_(std::move(title)) {}

line_printer& line_printer::standard() {
#if defined(_WIN32)
    // The console title is set by a call of its own, whatever standard output is.
    static line_printer printer(std::cout, vesk::platform::cursor_column,
                                vesk::platform::console_title);
#else
    // The title travels as an escape inside the output, which only a terminal wants; asking
    // once keeps every redraw down to its one write.
    static const bool terminal = vesk::platform::stdout_is_terminal();
    static line_printer printer(
        std::cout, vesk::platform::cursor_column, [](std::string_view title) {
            return terminal ? vesk::platform::terminal_title_escape(title) : std::string();
        });
#endif
    return printer;
}

void line_printer::print(std::string_view text) {
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    follow_cursor(text);
}

void line_printer::flush() {
    out_->flush();
}

void line_printer::print_flush(std::string_view text) {
    print(text);
    flush();
}

void line_printer::redraw(std::string_view line, std::string_view title) {
    redraw_buffer_ = title_(title);
    redraw_buffer_ += line;
    out_->write(redraw_buffer_.data(), static_cast<std::streamsize>(redraw_buffer_.size()));
    out_->flush();
    follow_cursor(line);
}

std::optional<unsigned> line_printer::cursor_column() const {
    return ask_column_(known_column_);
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
