#include "vesk/platform/sleep.hpp"

#include <cerrno>
#include <ctime>
#include <limits>

namespace vesk::platform {

void sleep_ms(std::uint64_t milliseconds) {
    // Longer waits than time_t holds are capped; they are beyond any retry loop's need.
    constexpr auto max_seconds = static_cast<std::uint64_t>(std::numeric_limits<time_t>::max());
    timespec wait{};
    const std::uint64_t seconds = milliseconds / 1000;
    wait.tv_sec = static_cast<time_t>(seconds > max_seconds ? max_seconds : seconds);
    wait.tv_nsec = static_cast<long>(milliseconds % 1000 * 1'000'000);
    timespec left{};
    while (nanosleep(&wait, &left) != 0 && errno == EINTR) {
        wait = left;
    }
}

}  // namespace vesk::platform
