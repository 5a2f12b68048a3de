#pragma once
// The settings file credentials.txt: user name, password, address-family word and diagnostics
// word, one per line, each taken exactly as written (only the line end goes). Lines after the
// fourth are ignored; missing lines give empty fields.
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
// std::runtime_error "Error opening credentials.txt: " and the system's text when it cannot be
// opened. Prints a warning on `out` when other users may read or change the file.
[[nodiscard]] credentials read_credentials(const std::string& path = "credentials.txt",
                                           line_printer& out = line_printer::standard());

}  // namespace reelpost
