#include "vesk/platform/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr std::int64_t seconds_1601_to_1970 = 11644473600;
constexpr std::uint64_t intervals_per_second = 10'000'000;

std::int64_t unix_seconds(std::uint64_t file_time) {
    return static_cast<std::int64_t>(file_time / intervals_per_second) - seconds_1601_to_1970;
}

TEST(ClockTest, BothScalesTellTheSameTime) {
    const std::int64_t before = vesk::platform::now_seconds();
    const std::uint64_t file_time = vesk::platform::system_time_100ns();
    const std::int64_t after = vesk::platform::now_seconds();
    EXPECT_GE(unix_seconds(file_time), before);
    EXPECT_LE(unix_seconds(file_time), after);
    EXPECT_GT(before, 1'600'000'000);  // a clock in the 1970s would pass the checks above
}

TEST(ClockTest, WholeSecondsDoNotLagBehindASecondJustBegun) {
    // Right after the fine scale enters a new second, the whole seconds must be there too; a
    // coarser copy of the clock lags by up to a scheduler tick.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const std::int64_t start = unix_seconds(vesk::platform::system_time_100ns());
    std::int64_t now = start;
    while (now == start && std::chrono::steady_clock::now() < give_up) {
        now = unix_seconds(vesk::platform::system_time_100ns());
    }
    ASSERT_GT(now, start) << "the clock did not advance";
    EXPECT_GE(vesk::platform::now_seconds(), now);
}

}  // namespace
