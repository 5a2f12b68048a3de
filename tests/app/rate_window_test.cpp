#include "app/rate_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace reelpost {
namespace {

using std::chrono::milliseconds;

class RateWindowTest : public ::testing::Test {
  protected:
    // Positions at `rate` bytes per second every 100 ms from `from` until `until`, on top of
    // `base`.
    std::uint64_t feed(milliseconds from, milliseconds until, std::uint64_t rate,
                       std::uint64_t base) {
        std::uint64_t position = base;
        for (milliseconds t = from; t <= until; t += milliseconds(100)) {
            position = base + rate * static_cast<std::uint64_t>((t - from).count()) / 1000;
            window.add(start + t, position);
        }
        return position;
    }

    std::chrono::steady_clock::time_point start{std::chrono::hours(1)};
    rate_window window;
};

TEST_F(RateWindowTest, TheBurstOfTheFirstSecondDoesNotCount) {
    window.restart(start);
    // 4 MB at once while the buffers fill, then 2 MB/s.
    window.add(start + milliseconds(50), 4'000'000);
    feed(milliseconds(100), milliseconds(2400), 2'000'000, 4'000'000);
    EXPECT_EQ(window.bytes_per_second(), std::nullopt) << "1.4 s of readings tell no rate yet";
    feed(milliseconds(2500), milliseconds(3000), 2'000'000, 4'000'000 + 4'800'000);
    ASSERT_TRUE(window.bytes_per_second());
    EXPECT_NEAR(static_cast<double>(*window.bytes_per_second()), 2e6, 2e4);
}

TEST_F(RateWindowTest, FollowsAChangeOfRateWithinTheSpan) {
    window.restart(start);
    const std::uint64_t at = feed(milliseconds(1000), milliseconds(20000), 10'000'000, 0);
    EXPECT_NEAR(static_cast<double>(*window.bytes_per_second()), 1e7, 1e5);
    // The link slows to a tenth: within the span the old rate is gone from the figure.
    feed(milliseconds(20000), milliseconds(20000) + rate_window::span, 1'000'000, at);
    EXPECT_NEAR(static_cast<double>(*window.bytes_per_second()), 1e6, 3e5);
}

TEST_F(RateWindowTest, ARestartForgetsTheRateAndAPositionThatWentBackStartsOver) {
    window.restart(start);
    const std::uint64_t at = feed(milliseconds(1000), milliseconds(5000), 1'000'000, 0);
    ASSERT_TRUE(window.bytes_per_second());
    window.restart(start + milliseconds(5000));
    window.add(start + milliseconds(7000), at + 1);
    EXPECT_EQ(window.bytes_per_second(), std::nullopt);
    // A new attempt from a lower offset, without a restart: no negative rate, no old one.
    rate_window other;
    other.restart(start);
    other.add(start + milliseconds(1000), 5'000'000);
    other.add(start + milliseconds(3000), 7'000'000);
    other.add(start + milliseconds(3100), 1'000'000);
    EXPECT_EQ(other.bytes_per_second(), std::nullopt);
}

TEST_F(RateWindowTest, ReadingsKeptStayFewHoweverManyCome) {
    window.restart(start);
    // A reading every 10 µs for six seconds at 1 MB/s: the rate is still right.
    std::uint64_t position = 0;
    for (std::int64_t us = 1'000'000; us <= 7'000'000; us += 10) {
        position = static_cast<std::uint64_t>(us);
        window.add(start + std::chrono::microseconds(us), position);
    }
    EXPECT_NEAR(static_cast<double>(*window.bytes_per_second()), 1e6, 1e3);
}

}  // namespace
}  // namespace reelpost
