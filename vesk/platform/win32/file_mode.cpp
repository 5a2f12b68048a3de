#include "vesk/platform/file_mode.hpp"

namespace vesk::platform {

// Windows has no group and other permission bits; access is governed by the folder's rules.
bool readable_by_others(const std::string& /*path*/) {
    return false;
}

}  // namespace vesk::platform
