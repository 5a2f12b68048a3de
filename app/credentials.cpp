#include "app/credentials.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "vesk/platform/file_mode.hpp"
#include "vesk/platform/regular_file.hpp"

namespace reelpost {

namespace {

// Far above any user name, password or setting word: a longer line means the file is something
// else under that name, and reading on would hold all of it in memory.
constexpr std::size_t longest_line = 4096;

// The mark some editors put at the start of a UTF-8 file; it belongs to no user name.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

[[noreturn]] void fail(const std::string& reason) {
    throw std::runtime_error("Error opening credentials.txt: " + reason);
}

// One line without its line end, which is LF, CR LF or a lone CR: editors on every platform
// write one of them, and a line end kept in a value would reach a request header. False when
// the file had no more lines.
bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::fgetc(file);
    if (c == EOF) {
        return false;
    }
    for (; c != EOF && c != '\n' && c != '\r'; c = std::fgetc(file)) {
        if (line.size() == longest_line) {
            fail("A line is longer than " + std::to_string(longest_line) + " bytes");
        }
        line.push_back(static_cast<char>(c));
    }
    if (c == '\r') {
        c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            std::ungetc(c, file);
        }
    }
    return true;
}

}  // namespace

credentials read_credentials(const std::string& path, line_printer& out) {
    // Only a regular file: the open never waits on a FIFO, and a device is never read.
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "r");
    if (!file) {
        fail(errno == EINVAL ? std::string("Not a regular file") : std::strerror(errno));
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
    if (result.user.starts_with(utf8_byte_order_mark)) {
        result.user.erase(0, utf8_byte_order_mark.size());
    }
    return result;
}

}  // namespace reelpost
