#pragma once
// The front end's one way to the console. Every text of the program, the progress redraws and
// the line erase go through a line_printer: it remembers the column its last text left the
// cursor at (for the erase), and hands each redraw to the stream as one write and one flush.
//
// A printer for a terminal or console that someone watches paces its redraws: a redraw that
// would show what is already shown is skipped, and redraws reach the stream at most once per
// `redraw_interval` (longer on a console whose writes are slow), the newest one held meanwhile.
// A held redraw is written before any other output, before the line erase, when a redraw asks to
// be shown at once, and when the printer ends. A printer for a file or pipe writes every redraw.
//
// On a terminal or console (a printer given a `screen`) a progress line is fitted to the window's
// width and blanks the rest of its row; other output that follows it starts on a new line, and
// the printer ends an open progress line with a line break when it ends, so that nothing, the
// shell's prompt included, lands on it. A file or pipe gets every text exactly as given.
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/meter_line.hpp"

namespace reelpost {

class line_printer {
  public:
    // Where the console's cursor stands, given the column this printer believes it left it at;
    // nothing when the stream is no console.
    using column_query = std::function<std::optional<unsigned>(unsigned known_column)>;
    // The text to write along with a redraw so that the window title shows `title`; "" when the
    // title is set some other way or not at all.
    using title_writer = std::function<std::string(std::string_view title)>;
    // A monotonic clock; a printer given one paces its redraws.
    using pace_clock = std::function<std::chrono::steady_clock::time_point()>;
    // The terminal or console the printer writes to.
    struct screen {
        // Columns of the window now; 0 when the terminal does not tell.
        std::function<unsigned()> width;
        // What blanks the rest of the row after `column` in a window `width` columns wide.
        std::function<std::string(unsigned column, unsigned width)> blank_to_end;
        // Whether it acts on the erase-line control; one that does not gets the line erase
        // without it, the blanks alone.
        bool erases_line = true;
    };

    // No one reads a line that changes faster.
    static constexpr std::chrono::milliseconds redraw_interval{50};
    // A redraw waits this many times as long as the previous one took to write, so that a console
    // whose writes are slow spends at most about 5 % of the time drawing.
    static constexpr int slow_write_factor = 20;

    enum class urgency { when_due, at_once };

    // A stream that is no console: no cursor column, no title, every redraw written.
    explicit line_printer(std::ostream& out);
    line_printer(std::ostream& out, column_query column, title_writer title,
                 pace_clock pace = nullptr, std::optional<screen> terminal = std::nullopt);
    // Writes a held redraw, and ends an open progress line on a terminal.
    ~line_printer();
    line_printer(const line_printer&) = delete;
    line_printer& operator=(const line_printer&) = delete;

    // Standard output with the platform's console queries, paced by `pace` when standard output
    // is a terminal or console; a new printer on every call.
    [[nodiscard]] static line_printer for_standard_output(pace_clock pace);
    // The program's one printer on standard output, paced by the steady clock.
    [[nodiscard]] static line_printer& standard();

    // Writes the text without flushing.
    void print(std::string_view text);
    void flush();
    // Writes the text and flushes.
    void print_flush(std::string_view text);
    // One progress redraw: the title text and the line, in one write followed by one flush.
    void redraw(std::string_view line, std::string_view title, urgency when = urgency::when_due);
    // A progress redraw of the meter's line: as its text with `title` to a file or pipe; on a
    // terminal its figures fitted, under the title of its phase and the subject.
    void redraw(const meter_line& line, std::string_view title, urgency when = urgency::when_due);
    // Whether a paced redraw is waiting to be written.
    [[nodiscard]] bool redraw_held() const { return held_; }
    // Whether the printer writes to a terminal or console that it fits its lines to.
    [[nodiscard]] bool on_screen() const { return screen_.has_value(); }
    // What a terminal's window title names after the phase, "clip.avi" in "Uploading 5% -
    // clip.avi"; "" names nothing. Its controls, line ends and the characters that reorder or
    // hide text are shown, as vesk::show_line_controls shows them.
    void set_title_subject(std::string_view subject);
    // Shows `title` (and the subject) as the window title of a terminal or console, until the
    // next redraw sets its own; a file or pipe gets nothing.
    void show_title(std::string_view title);
    // Blanks the line the cursor is on and leaves the cursor at its start.
    void erase_line();

    [[nodiscard]] std::optional<unsigned> cursor_column() const;

    // A line only a person reads, as words: on a terminal or console it is written with a line
    // break between two words where the next would reach the window's last column, so that no
    // word, and no figure with its unit, is cut; a word wider than the window is left whole. A
    // file or pipe gets nothing.
    void say(const std::vector<std::string>& words);

    // Whether the printer writes to a terminal or console that someone watches (one given a
    // `screen`): what only a person reads (a reason, advice, the end of an upload) goes there, and
    // a file or pipe keeps exactly its specified bytes.
    [[nodiscard]] bool is_screen() const { return screen_.has_value(); }
    // Columns of that window now; 0 when it does not tell, or for a file or pipe.
    [[nodiscard]] unsigned screen_width() const { return screen_ ? screen_->width() : 0; }

    // Whether a write or a flush to the stream has failed (a full disk, a closed pipe); once
    // failed, the stream stays so.
    [[nodiscard]] bool write_failed() const { return out_->fail(); }

  private:
    void write_redraw(std::string_view line, std::string_view title);
    void write_held_redraw();
    void follow_cursor(std::string_view text);
    [[nodiscard]] std::string with_subject(std::string_view title) const;

    std::ostream* out_;
    column_query ask_column_;
    title_writer title_;
    pace_clock pace_;
    std::optional<screen> screen_;
    std::string subject_;
    unsigned known_column_ = 0;
    // The cursor stands on a progress line that nothing has followed yet.
    bool line_open_ = false;
    std::string redraw_buffer_;
    // Paced printers only: what the screen shows, what waits, and when the next write may come.
    std::string shown_line_;
    std::string shown_title_;
    std::string held_line_;
    std::string held_title_;
    bool held_ = false;
    std::optional<std::chrono::steady_clock::time_point> next_due_;
};

}  // namespace reelpost
