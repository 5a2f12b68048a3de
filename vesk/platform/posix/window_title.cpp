#include "vesk/platform/window_title.hpp"

#include "vesk/platform/console.hpp"
#include "vesk/platform/terminal_controls.hpp"

namespace vesk::platform {

std::string window_title_keeper::save() {
    saved_ = stdout_is_terminal() && standard_terminal_controls().titles;
    return saved_ ? "\x1b[22;0t" : "";
}

std::string window_title_keeper::restore() {
    if (!saved_) {
        return {};
    }
    saved_ = false;
    return "\x1b[23;0t";
}

}  // namespace vesk::platform
