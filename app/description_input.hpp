#pragma once
// Entry of the upload's description: typed at the console (ended by pressing Enter three times,
// or by the console's end of input) or read whole from a pipe or file. The result is trimmed of
// white space at both ends. A failure to read standard input is reported (std::runtime_error
// naming standard input and the system's text), never taken for the end of the description.
#include <functional>
#include <istream>
#include <string>

#include "app/line_printer.hpp"
#include "vesk/platform/terminal_input.hpp"

namespace reelpost {

// Standard input, typed when it is a terminal (prompting on `out`), else read to its end.
[[nodiscard]] std::string read_description(line_printer& out);

// `interactive` chooses the console entry, which prompts on `out`; lines end at LF.
[[nodiscard]] std::string read_description(std::istream& in, bool interactive, line_printer& out);

// The next line typed, edited while it holds fewer than `room` characters, the rest of it to the
// overflow (vesk::platform::typed_entry::read_line).
using line_source = std::function<vesk::platform::typed_line(
    std::size_t room, const vesk::platform::overflow_sink& overflow)>;

// Console entry from lines as the terminal gives them: an Enter inside a marked paste never
// counts towards the three that end the entry. Each line is given the room the description still
// has, so that a line or a paste past it is read to its end without being kept or shown.
[[nodiscard]] std::string read_typed_description(const line_source& next_line, line_printer& out);

}  // namespace reelpost
