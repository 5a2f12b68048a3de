#include "vesk/platform/clock.hpp"

#include <ctime>

namespace vesk::platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01 UTC.
constexpr std::uint64_t file_time_epoch_offset = 11644473600ULL;
constexpr std::uint64_t intervals_per_second = 10'000'000ULL;

// Both forms read this one clock, so that they never disagree: time() may read a coarser copy
// of it that lags behind by up to a scheduler tick.
timespec real_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(real_time().tv_sec);
}

std::uint64_t system_time_100ns() {
    const timespec now = real_time();
    return (static_cast<std::uint64_t>(now.tv_sec) + file_time_epoch_offset) *
               intervals_per_second +
           static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

}  // namespace vesk::platform
