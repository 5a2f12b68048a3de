#pragma once
// Entry of the upload's description: typed at the console (ended by pressing Enter three times,
// or by the console's end of input) or read whole from a pipe or file. The result is trimmed of
// white space at both ends.
#include <istream>
#include <string>

#include "app/line_printer.hpp"

namespace reelpost {

// Standard input, interactive when it is a terminal; the prompt goes to standard output.
[[nodiscard]] std::string read_description();

// `interactive` chooses the console entry, which prompts on `out`.
[[nodiscard]] std::string read_description(std::istream& in, bool interactive, line_printer& out);

}  // namespace reelpost
