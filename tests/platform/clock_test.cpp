#include "vesk/platform/clock.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Clock, BothScalesTellTheSameTime) {
    constexpr std::int64_t seconds_1601_to_1970 = 11644473600;
    const std::int64_t before = vesk::platform::now_seconds();
    const std::uint64_t file_time = vesk::platform::system_time_100ns();
    const std::int64_t after = vesk::platform::now_seconds();
    const auto unix_seconds =
        static_cast<std::int64_t>(file_time / 10'000'000) - seconds_1601_to_1970;
    EXPECT_GE(unix_seconds, before);
    EXPECT_LE(unix_seconds, after);
    EXPECT_GT(before, 1'600'000'000);  // a clock in the 1970s would pass the checks above
}

}  // namespace
