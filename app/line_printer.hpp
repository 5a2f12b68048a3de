#pragma once
// The front end's one way to the console. Every text of the program, the progress redraws and
// the line erase go through a line_printer: it remembers the column its last text left the
// cursor at (for the erase), and hands each redraw to the stream as one write and one flush.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace reelpost {

class line_printer {
  public:
    // Where the console's cursor stands, given the column this printer believes it left it at;
    // nothing when the stream is no console.
    using column_query = std::function<std::optional<unsigned>(unsigned known_column)>;
    // The text to write along with a redraw so that the window title shows `title`; "" when the
    // title is set some other way or not at all.
    using title_writer = std::function<std::string(std::string_view title)>;

    // A stream that is no console: no cursor column, no title.
    explicit line_printer(std::ostream& out);
    line_printer(std::ostream& out, column_query column, title_writer title);

    // Standard output with the platform's console queries.
    [[nodiscard]] static line_printer& standard();

    // Writes the text without flushing.
    void print(std::string_view text);
    void flush();
    // Writes the text and flushes.
    void print_flush(std::string_view text);
    // One progress redraw: the title text and the line, in one write followed by one flush.
    void redraw(std::string_view line, std::string_view title);

    [[nodiscard]] std::optional<unsigned> cursor_column() const;

  private:
    void follow_cursor(std::string_view text);

    std::ostream* out_;
    column_query ask_column_;
    title_writer title_;
    unsigned known_column_ = 0;
    std::string redraw_buffer_;
};

}  // namespace reelpost
