#include "vesk/text/show_controls.hpp"

#include <cstddef>

#include "vesk/text/utf8.hpp"

namespace vesk {

namespace {

constexpr unsigned char delete_character = 0x7F;

enum class line_ends { keep, show };

bool is_c0_control(unsigned char c, line_ends ends) {
    if (c == '\n' || c == '\r') {
        return ends == line_ends::show;
    }
    return (c < 0x20 && c != '\t') || c == delete_character;
}

bool is_c1_byte(unsigned char c) {
    return c >= 0x80 && c <= 0x9F;
}

// Length of the well-formed UTF-8 sequence that starts at `at`; 0 when none starts there.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (text.size() - at < length || !is_utf8(text.substr(at, length))) {
        return 0;
    }
    return length;
}

constexpr char hex_digits[] = "0123456789abcdef";

void append_escaped(std::string& out, unsigned char c) {
    out += "\\x";
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0x0F];
}

// The code point of a well-formed UTF-8 sequence of two to four bytes.
char32_t code_point(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    char32_t value = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) {
        value = (value << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    return value;
}

// Characters that draw nothing of their own yet change what the text around them shows: the
// bidirectional marks, embeddings, overrides and isolates, which reorder it (a name can end in
// ".exe" and read as ".bin"), the line and paragraph separators, and the zero-width characters,
// which hide inside a name that looks like another.
bool is_hidden_format(char32_t c) {
    return c == 0x061C ||                   // Arabic letter mark
           c == 0x180E ||                   // Mongolian vowel separator
           (c >= 0x200B && c <= 0x200F) ||  // zero-width space, non-joiner, joiner; LRM, RLM
           (c >= 0x2028 && c <= 0x202E) ||  // line and paragraph separators; LRE to RLO
           (c >= 0x2060 && c <= 0x206F) ||  // word joiner, invisible operators, isolates
           c == 0xFEFF;                     // zero-width no-break space
}

// "\u" and the code point's four lower-case hex digits; all the characters above have four.
void append_code_point(std::string& out, char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex_digits[(c >> shift) & 0x0F];
    }
}

std::string shown(std::string_view text, line_ends ends) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : sequence_length(text, i);
        // A byte alone: ASCII, or one that starts no valid sequence (a raw C1 byte among them).
        if (length <= 1) {
            if (c < 0x80 ? is_c0_control(c, ends) : is_c1_byte(c)) {
                append_escaped(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (is_hidden_format(code_point(text.substr(i, length)))) {
            append_code_point(out, code_point(text.substr(i, length)));
            i += length;
            continue;
        }
        // U+0080 to U+009F are C2 80 to C2 9F.
        const bool c1 = c == 0xC2 && is_c1_byte(static_cast<unsigned char>(text[i + 1]));
        for (std::size_t k = 0; k < length; ++k) {
            if (c1) {
                append_escaped(out, static_cast<unsigned char>(text[i + k]));
            } else {
                out += text[i + k];
            }
        }
        i += length;
    }
    return out;
}

}  // namespace

std::string show_controls(std::string_view text) {
    return shown(text, line_ends::keep);
}

std::string show_line_controls(std::string_view text) {
    return shown(text, line_ends::show);
}

}  // namespace vesk
