#include "vesk/platform/socket_backlog.hpp"

#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

namespace vesk::platform {

std::optional<std::uint64_t> unacknowledged_bytes(socket_handle socket) {
#if defined(SIOCOUTQ)
    int queued = 0;
    if (ioctl(static_cast<int>(socket), SIOCOUTQ, &queued) != 0 || queued < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(queued);
#else
    (void)socket;
    return std::nullopt;
#endif
}

}  // namespace vesk::platform
