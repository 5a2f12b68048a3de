#include "app/credentials.hpp"

#include <cerrno>
#include <cstdint>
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

[[noreturn]] void fail_line(int line, const char* reason) {
    fail("Line " + std::to_string(line) + reason);
}

enum class text_encoding { bytes, utf16_little_endian, utf16_big_endian };

// The bytes of the file as UTF-8, one at a time: a file that begins with a UTF-16 byte-order
// mark (Notepad's "Unicode" and "Unicode big endian") is converted, any other file is taken as
// its bytes. The line number names the line in a refusal.
class text_source {
  public:
    explicit text_source(std::FILE* file) : file_(file) {
        const int first = get();
        const int second = first == EOF ? EOF : get();
        if (first == 0xFF && second == 0xFE) {
            encoding_ = text_encoding::utf16_little_endian;
            return;
        }
        if (first == 0xFE && second == 0xFF) {
            encoding_ = text_encoding::utf16_big_endian;
            return;
        }
        for (const int c : {first, second}) {
            if (c != EOF) {
                pending_[pending_count_++] = static_cast<char>(c);
            }
        }
    }

    // The next byte, or EOF at the end of the file.
    int next() {
        if (pending_next_ == pending_count_) {
            pending_next_ = pending_count_ = 0;
            if (encoding_ == text_encoding::bytes) {
                return get();
            }
            if (!decode_utf16()) {
                return EOF;
            }
        }
        return static_cast<unsigned char>(pending_[pending_next_++]);
    }

    // A byte read too far goes back; only one at a time.
    void put_back(int c) {
        if (c == EOF) {
            return;
        }
        if (pending_next_ > 0) {
            pending_[--pending_next_] = static_cast<char>(c);
            return;
        }
        // Nothing pending: only then can the stream hold the byte back itself.
        std::ungetc(c, file_);
    }

    int line = 1;

  private:
    // The next byte of the file, or EOF at its end. A read that fails is no end: the lines read
    // so far would be taken for the whole file, a password cut short among them.
    int get() {
        const int c = std::fgetc(file_);
        if (c == EOF && std::ferror(file_)) {
            fail(std::strerror(errno));
        }
        return c;
    }

    // One 16-bit unit; -1 at the end of the file, and a refusal when the file ends inside one.
    long unit() {
        const int a = get();
        if (a == EOF) {
            return -1;
        }
        const int b = get();
        if (b == EOF) {
            fail_line(line, " is not valid UTF-16");
        }
        return encoding_ == text_encoding::utf16_little_endian ? a | (b << 8) : (a << 8) | b;
    }

    // Decodes one character into the pending bytes; false at the end of the file. A surrogate
    // without its partner is no character and is refused rather than guessed at.
    bool decode_utf16() {
        const long first = unit();
        if (first < 0) {
            return false;
        }
        std::uint32_t code = static_cast<std::uint32_t>(first);
        if (code >= 0xDC00 && code <= 0xDFFF) {
            fail_line(line, " is not valid UTF-16");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            const long second = unit();
            if (second < 0xDC00 || second > 0xDFFF) {
                fail_line(line, " is not valid UTF-16");
            }
            code =
                0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
        }
        encode_utf8(code);
        return true;
    }

    void encode_utf8(std::uint32_t code) {
        auto put = [this](std::uint32_t byte) {
            pending_[pending_count_++] = static_cast<char>(byte);
        };
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }

    std::FILE* file_;
    text_encoding encoding_ = text_encoding::bytes;
    char pending_[4] = {};
    int pending_count_ = 0;
    int pending_next_ = 0;
};

// One line without its line end, which is LF, CR LF or a lone CR: editors on every platform
// write one of them, and a line end kept in a value would reach a request header. False when
// the file had no more lines.
bool read_line(text_source& source, std::string& line) {
    line.clear();
    int c = source.next();
    if (c == EOF) {
        return false;
    }
    for (; c != EOF && c != '\n' && c != '\r'; c = source.next()) {
        if (line.size() == longest_line) {
            fail("A line is longer than " + std::to_string(longest_line) + " bytes");
        }
        // The values are handed on as C strings, which end at a NUL: what follows it would be
        // lost, and the session refuses a request built from such a value. A line end cannot
        // occur here; every other byte can be sent.
        if (c == '\0') {
            fail_line(source.line, " holds a NUL byte");
        }
        line.push_back(static_cast<char>(c));
    }
    if (c == '\r') {
        c = source.next();
        if (c != '\n') {
            source.put_back(c);
        }
    }
    ++source.line;
    return true;
}

}  // namespace

credentials read_credentials(const std::string& path, line_printer& out) {
    // Only a regular file: the open never waits on a FIFO, and a device is never read. Binary
    // mode: the line ends are taken apart here, and a text-mode stream would end a UTF-16 file
    // at its first byte 0x1A.
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "rb");
    if (!file) {
        fail(errno == EINVAL ? std::string("Not a regular file") : std::strerror(errno));
    }
    // The password is kept in the clear, so the file should be its owner's alone.
    if (vesk::platform::readable_by_others(path)) {
        out.print_flush(
            "Warning: credentials.txt can be read by other users; restrict it with chmod 600.\n");
    }
    credentials result;
    text_source source(file.get());
    for (std::string* field : {&result.user, &result.password, &result.ip_version, &result.debug}) {
        if (!read_line(source, *field)) {
            break;
        }
    }
    if (result.user.starts_with(utf8_byte_order_mark)) {
        result.user.erase(0, utf8_byte_order_mark.size());
    }
    return result;
}

}  // namespace reelpost
