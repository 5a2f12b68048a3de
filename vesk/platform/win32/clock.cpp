#include "vesk/platform/clock.hpp"

#include <windows.h>

#include <ctime>

namespace vesk::platform {

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

std::uint64_t system_time_100ns() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
           static_cast<std::uint64_t>(now.dwLowDateTime);
}

}  // namespace vesk::platform
