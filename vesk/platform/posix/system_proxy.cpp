#include "vesk/platform/system_proxy.hpp"

namespace vesk::platform {

// Proxies on POSIX systems are named by the environment alone.
std::optional<std::string> system_proxy(const std::string& /*url*/) {
    return std::nullopt;
}

std::optional<std::string> system_proxy(const std::string& /*url*/,
                                        std::chrono::milliseconds /*deadline*/) {
    return std::nullopt;
}

}  // namespace vesk::platform
