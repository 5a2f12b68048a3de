#include "vesk/platform/console.hpp"
#include "vesk/platform/detail/title_text.hpp"

namespace vesk::platform {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

std::string detail::title_without_controls(std::string_view title) {
    std::string text;
    text.reserve(title.size());
    while (!title.empty()) {
        const std::size_t length = utf8_sequence_length(title);
        const auto lead = static_cast<unsigned char>(title[0]);
        if (length == 0) {
            // A stray byte: an 8-bit terminal would take 0x80-0x9F as C1 controls (ST, CSI).
            title.remove_prefix(1);
            continue;
        }
        const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
        // U+0080-U+009F, the C1 controls in UTF-8: a terminal may act on them too.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(title[1]) < 0xA0;
        if (!c0 && !c1) {
            text.append(title.substr(0, length));
        }
        title.remove_prefix(length);
    }
    return text;
}

std::string terminal_title_escape(std::string_view title) {
    return "\x1b]0;" + detail::title_without_controls(title) + '\a';
}

}  // namespace vesk::platform
