#pragma once
// The settings file credentials.txt: user name, password, address-family word and diagnostics
// word, one per line, each taken exactly as written (only the line end, LF, CR LF or a lone CR,
// goes). UTF-8 with or without its byte-order mark, or UTF-16 of either byte order with its mark,
// which is converted to UTF-8. Lines after the fourth are ignored; missing lines give empty
// fields.
#include <string>

#include "app/line_printer.hpp"

namespace reelpost {

struct credentials {
    std::string user;
    std::string password;
    std::string ip_version;
    std::string debug;
};

// Reads the file (credentials.txt in the working directory unless told otherwise). Throws
// std::runtime_error "Error opening credentials.txt: " and the reason: the system's text when it
// cannot be opened or read, "Not a regular file", "A line is longer than 4096 bytes", "Line N
// holds a NUL byte", "Line N is not valid UTF-16". Prints a warning on `out` when other users may
// read or change the file.
[[nodiscard]] credentials read_credentials(const std::string& path = "credentials.txt",
                                           line_printer& out = line_printer::standard());

}  // namespace reelpost
