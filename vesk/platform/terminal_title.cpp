#include "vesk/platform/console.hpp"
#include "vesk/platform/detail/title_text.hpp"

namespace vesk::platform {

std::string detail::title_without_controls(std::string_view title) {
    std::string text;
    text.reserve(title.size());
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text.push_back(c);
        }
    }
    return text;
}

std::string terminal_title_escape(std::string_view title) {
    return "\x1b]0;" + detail::title_without_controls(title) + '\a';
}

}  // namespace vesk::platform
