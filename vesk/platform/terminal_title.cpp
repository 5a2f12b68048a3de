#include "vesk/platform/console.hpp"

namespace vesk::platform {

std::string terminal_title_escape(std::string_view title) {
    std::string escape = "\x1b]0;";
    escape.reserve(escape.size() + title.size() + 1);
    for (const char c : title) {
        // A control character would end the escape early.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escape.push_back(c);
        }
    }
    escape.push_back('\a');
    return escape;
}

}  // namespace vesk::platform
