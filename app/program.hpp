#pragma once
// The program from its command line to its exit code: the banner, the choice of mode (list,
// continue, new upload, or the usage text), the mode run from start to end, and the one place
// where failures are caught and reported. Everything goes to the printer.
#include <string>
#include <vector>

#include "app/line_printer.hpp"

namespace reelpost {

enum class program_mode { list, continue_upload, new_upload, usage };

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// Chooses by the arguments after the program name; comparisons are exact.
[[nodiscard]] program_mode choose_mode(const std::vector<std::string>& arguments);

// The usage text with its closing empty line.
[[nodiscard]] const std::string& usage_text();

// `command_line` holds the program path as the platform passed it, then the arguments.
[[nodiscard]] int run_program(const std::vector<std::string>& command_line,
                              line_printer& out = line_printer::standard());

}  // namespace reelpost
