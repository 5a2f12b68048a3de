#include "app/credentials.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "vesk/platform/file.hpp"
#include "vesk/platform/file_mode.hpp"

namespace reelpost {

namespace {

// One line without its line end; CR LF counts as a line end on every platform, as it does
// for a file read in text mode on Windows. False when the file had no more lines.
bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::fgetc(file);
    if (c == EOF) {
        return false;
    }
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        line.push_back(static_cast<char>(c));
    }
    if (c == '\n' && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

}  // namespace

credentials read_credentials(const std::string& path, line_printer& out) {
    const vesk::platform::file_handle file = vesk::platform::open_file(path, "r");
    if (!file) {
        throw std::runtime_error(std::string("Error opening credentials.txt: ") +
                                 std::strerror(errno));
    }
    // The password is kept in the clear, so the file should be its owner's alone.
    if (vesk::platform::readable_by_others(path)) {
        out.print_flush(
            "Warning: credentials.txt can be read by other users; restrict it with chmod 600.\n");
    }
    credentials result;
    for (std::string* field : {&result.user, &result.password, &result.ip_version, &result.debug}) {
        if (!read_line(file.get(), *field)) {
            break;
        }
    }
    return result;
}

}  // namespace reelpost
