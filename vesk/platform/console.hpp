#pragma once
// The console as the program's standard streams see it: whether they are terminals, the cursor
// column for erasing a line, the window title, and the standard streams carrying UTF-8 text
// whatever they are. Nothing here writes to the console on its own except the Windows title; on
// POSIX the title comes back as text for the caller's writer.
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk::platform {

// Whether standard input is a terminal or console.
[[nodiscard]] VESK_API bool stdin_is_terminal();
// Whether standard output is a terminal or console.
[[nodiscard]] VESK_API bool stdout_is_terminal();

// Cursor column of the console standard output writes to; std::nullopt when standard output is
// redirected to a file or pipe. Windows asks the console. POSIX cannot ask, so it answers with
// `known_column` (where the program's own writer left the cursor) when stdout is a terminal.
[[nodiscard]] VESK_API std::optional<unsigned> cursor_column(unsigned known_column);

// Columns of the window of the terminal or console standard output writes to; std::nullopt when
// standard output is none, 0 for a terminal that does not tell. POSIX asks the terminal
// (TIOCGWINSZ) on the first call and again after the window changed (SIGWINCH, watched from the
// first call on, unless the program handles that signal itself: then it asks every time).
// Windows asks the console for its window every time.
[[nodiscard]] VESK_API std::optional<unsigned> terminal_width();

// What blanks the rest of the row after a redrawn line that left the cursor in `column` of a
// window `width` columns wide: the erase-to-end-of-line control on a POSIX terminal that has it;
// spaces up to the last column but one on Windows, whose console may show controls as text
// instead, and on a terminal without the erase (see terminal_controls.hpp).
[[nodiscard]] VESK_API std::string blank_to_line_end(unsigned column, unsigned width);

// Sets the console window title. Windows sets it at once and returns "". POSIX returns the
// escape to write to standard output with the line it belongs to (ESC ] 0 ; title BEL), or ""
// when stdout is no terminal, so that redirected output holds no escape, or a terminal without
// titles (see terminal_controls.hpp); control characters of the title are left out of the
// escape, where they would end it early.
[[nodiscard]] VESK_API std::string console_title(std::string_view title);

// The escape that sets a terminal's window title, as console_title gives it on POSIX, without the
// terminal test: for a writer that already knows standard output is a terminal and redraws often.
[[nodiscard]] VESK_API std::string terminal_title_escape(std::string_view title);

// Standard output as a writer that redraws often needs to know it, asked once, now, so that a
// redraw stays one write without a question to the system.
struct redraw_target {
    // A terminal, or on Windows a console (one that answers the cursor question); a file or pipe
    // is neither.
    bool screen = false;
    // console_title with its question answered: POSIX gives the escape only when standard output
    // is a terminal whose type has titles, "" otherwise; Windows sets the console's title.
    std::function<std::string(std::string_view title)> set_title;
};

// What standard output is now, for a writer that redraws often.
[[nodiscard]] VESK_API redraw_target standard_redraw_target();

// Standard input as the program reads text from it, console or not: a console's typed text as
// UTF-8 with the line ends the console sends (Windows reads it with ReadConsoleW, whatever the
// console's code page), anything else byte for byte with its own line ends (binary mode on
// Windows). On Windows the console's end of input (Ctrl+Z) ends the stream, keeping what came
// before it. Prepares std::cin on the first call, before anything is read, and returns it.
[[nodiscard]] VESK_API std::istream& standard_input();

// While it lives, UTF-8 written to std::cout shows right on a console, and each line written to a
// file or pipe ends as the platform's lines do. Windows: when standard output is a console,
// std::cout goes out through WriteConsoleW as UTF-16, since the console's code page would garble
// whatever lies outside it; redirected output is byte for byte but for its line ends: every LF
// without a CR before it in the same write becomes CR LF, and a CR LF stays one (standard output
// is in binary mode meanwhile). When it goes, std::cout is flushed and gets its own writer back.
// POSIX: nothing to do, lines end in LF. Make one at the program's start, before anything is
// written.
class VESK_API console_output {
  public:
    console_output();
    ~console_output();
    console_output(const console_output&) = delete;
    console_output& operator=(const console_output&) = delete;

  private:
    std::unique_ptr<std::streambuf> writer_;
    // Only the Windows side redirects std::cout and so has a writer to give back, and a mode.
    [[maybe_unused]] std::streambuf* previous_ = nullptr;
    [[maybe_unused]] bool binary_ = false;
};

}  // namespace vesk::platform
