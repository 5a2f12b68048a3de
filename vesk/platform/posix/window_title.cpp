#include "vesk/platform/window_title.hpp"

#include "vesk/platform/console.hpp"

namespace vesk::platform {

std::string window_title_keeper::save() {
    saved_ = stdout_is_terminal();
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
