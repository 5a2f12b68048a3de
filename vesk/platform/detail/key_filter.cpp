#include "vesk/platform/detail/key_filter.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vesk::platform::detail {

namespace {

constexpr unsigned char escape = 0x1B;
// Longer parameters belong to no key; the sequence is still read to its end, then dropped.
constexpr std::size_t longest_parameters = 16;

// CSI keys (parameters and final byte) the editor has bindings for.
constexpr std::array<std::string_view, 15> editor_csi_keys = {
    "A", "B", "C", "D", "H", "F", "1~", "4~", "7~", "8~", "3~", "1;5C", "1;5D", "1;3C", "1;3D",
};
// SS3 keys (final byte) the editor has bindings for.
constexpr std::string_view editor_ss3_keys = "ABCDHF";

constexpr std::string_view paste_begins = "200~";
constexpr std::string_view paste_ends = "201~";

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

void key_filter::end_csi(unsigned char final, std::string& out) {
    sequence_ += static_cast<char>(final);
    mode_ = mode::text;
    if (sequence_ == paste_begins) {
        paste_ = true;
    } else if (sequence_ == paste_ends) {
        paste_ = false;
    } else if (!paste_ && std::find(editor_csi_keys.begin(), editor_csi_keys.end(), sequence_) !=
                              editor_csi_keys.end()) {
        out += "\x1b[";
        out += sequence_;
    }
    sequence_.clear();
}

void key_filter::take(unsigned char byte, std::string& out) {
    switch (mode_) {
        case mode::escape:
            mode_ = mode::text;
            if (byte == '[') {
                mode_ = mode::csi;
            } else if (byte == 'O') {
                mode_ = mode::ss3;
            } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                mode_ = mode::string;  // OSC, DCS, SOS, PM, APC: text up to BEL or ESC backslash
            } else if (byte == escape) {
                mode_ = mode::escape;  // the first ESC alone, dropped
            } else if (!is_control(byte) && byte < 0x80 && !paste_) {
                out += static_cast<char>(escape);  // Alt+key: an editing command
                out += static_cast<char>(byte);
            } else {
                take(byte, out);  // the ESC alone is dropped, the byte is what it is
            }
            return;
        case mode::csi:
            if (byte >= 0x40 && byte <= 0x7E) {
                end_csi(byte, out);
            } else if (byte >= 0x20 && byte <= 0x3F) {
                if (sequence_.size() < longest_parameters) {
                    sequence_ += static_cast<char>(byte);
                } else {
                    sequence_ = "-";  // too long for any key: matches nothing
                }
            } else {
                // Not part of a sequence: the sequence is broken off, the byte taken as it is.
                sequence_.clear();
                mode_ = mode::text;
                take(byte, out);
            }
            return;
        case mode::ss3:
            mode_ = mode::text;
            if (!paste_ &&
                editor_ss3_keys.find(static_cast<char>(byte)) != std::string_view::npos) {
                out += "\x1bO";
                out += static_cast<char>(byte);
            } else if (is_control(byte)) {
                take(byte, out);
            }
            return;
        case mode::string:
            if (byte == 0x07) {
                mode_ = mode::text;
            } else if (byte == escape) {
                mode_ = mode::string_escape;
            }
            return;
        case mode::string_escape:
            mode_ = byte == '\\' ? mode::text : mode::string;
            return;
        case mode::c1:
            mode_ = mode::text;
            if (byte == 0x9B) {
                mode_ = mode::csi;  // CSI in UTF-8: read to its end and dropped
            } else if (byte < 0x80 || byte > 0x9F) {
                // U+0080 to U+009F are C1 controls, dropped; any other character after 0xC2
                // passes whole.
                out += '\xC2';
                take(byte, out);
            }
            return;
        case mode::text:
            break;
    }
    if (byte == escape) {
        mode_ = mode::escape;
        last_cr_ = false;
        return;
    }
    if (byte == 0xC2) {
        mode_ = mode::c1;
        last_cr_ = false;
        return;
    }
    if (paste_) {
        const bool after_cr = last_cr_;
        last_cr_ = byte == '\r';
        if (byte == '\n' && after_cr) {
            return;  // the LF of a pasted CR LF
        }
        if (byte == '\r' || byte == '\n') {
            out += '\r';
        } else if (byte == '\t' || !is_control(byte)) {
            out += static_cast<char>(byte);
        }
        return;
    }
    last_cr_ = false;
    out += static_cast<char>(byte);
}

void key_filter::pause() {
    mode_ = mode::text;
    sequence_.clear();
}

}  // namespace vesk::platform::detail
