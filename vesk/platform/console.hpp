#pragma once
// The console as the program's standard streams see it: whether they are terminals, the cursor
// column for erasing a line, and the window title. Nothing here writes to the console on its own
// except the Windows title; on POSIX the title comes back as text for the caller's writer.
#include <optional>
#include <string>
#include <string_view>

namespace vesk::platform {

[[nodiscard]] bool stdin_is_terminal();
[[nodiscard]] bool stdout_is_terminal();

// Cursor column of the console standard output writes to; std::nullopt when standard output is
// redirected to a file or pipe. Windows asks the console. POSIX cannot ask, so it answers with
// `known_column` (where the program's own writer left the cursor) when stdout is a terminal.
[[nodiscard]] std::optional<unsigned> cursor_column(unsigned known_column);

// Sets the console window title. Windows sets it at once and returns "". POSIX returns the
// escape to write to standard output with the line it belongs to (ESC ] 0 ; title BEL), or ""
// when stdout is no terminal so that redirected output holds no escape; control characters of
// the title are left out of the escape, where they would end it early.
[[nodiscard]] std::string console_title(std::string_view title);

// The escape that sets a terminal's window title, as console_title gives it on POSIX, without the
// terminal test: for a writer that already knows standard output is a terminal and redraws often.
[[nodiscard]] std::string terminal_title_escape(std::string_view title);

}  // namespace vesk::platform
