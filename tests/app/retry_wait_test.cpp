#include "app/retry_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace reelpost {
namespace {

struct recorded_waits {
    std::vector<std::uint64_t> ms;
    std::vector<std::uint64_t> jitter_bounds;
    std::uint64_t jitter = 0;  // 0: none; otherwise the largest jitter allowed
    retry_wait make() {
        return retry_wait([this](std::uint64_t wait) { ms.push_back(wait); },
                          [this](std::uint64_t most) {
                              jitter_bounds.push_back(most);
                              return jitter == 0 ? 0 : most;
                          });
    }
};

TEST(RetryWaitTest, BackOffDoublesToThirtySeconds) {
    recorded_waits waits;
    retry_wait wait = waits.make();
    for (int i = 0; i < 8; ++i) {
        wait.after_network_failure();
    }
    EXPECT_EQ(waits.ms,
              (std::vector<std::uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(RetryWaitTest, JitterShortensByUpToAQuarter) {
    recorded_waits waits;
    waits.jitter = 1;  // always the largest jitter
    retry_wait wait = waits.make();
    for (int i = 0; i < 7; ++i) {
        wait.after_network_failure();
    }
    EXPECT_EQ(waits.ms, (std::vector<std::uint64_t>{750, 1500, 3000, 6000, 12000, 22500, 22500}));
    EXPECT_EQ(waits.jitter_bounds,
              (std::vector<std::uint64_t>{250, 500, 1000, 2000, 4000, 7500, 7500}));
}

TEST(RetryWaitTest, JitterBeyondItsBoundIsCapped) {
    std::vector<std::uint64_t> ms;
    retry_wait wait([&ms](std::uint64_t w) { ms.push_back(w); },
                    [](std::uint64_t) { return std::uint64_t{1} << 40; });
    wait.after_network_failure();
    EXPECT_EQ(ms, (std::vector<std::uint64_t>{750}));
}

TEST(RetryWaitTest, RandomJitterStaysWithinAQuarter) {
    std::vector<std::uint64_t> ms;
    retry_wait wait([&ms](std::uint64_t w) { ms.push_back(w); }, retry_wait::random_jitter());
    for (int i = 0; i < 200; ++i) {
        wait.after_response();
        wait.after_network_failure();
    }
    for (const std::uint64_t w : ms) {
        EXPECT_GE(w, 750u);
        EXPECT_LE(w, 1000u);
    }
    EXPECT_NE(std::count(ms.begin(), ms.end(), ms.front()), 200) << "no jitter at all";
}

TEST(RetryWaitTest, AnyResponseStartsTheBackOffOver) {
    recorded_waits waits;
    retry_wait wait = waits.make();
    wait.after_network_failure();
    wait.after_network_failure();
    wait.after_network_failure();
    EXPECT_EQ(wait.backoff_ms(), 8000u);
    wait.after_response();
    EXPECT_EQ(wait.backoff_ms(), 1000u);
    wait.after_network_failure();
    EXPECT_EQ(waits.ms.back(), 1000u);
}

TEST(RetryWaitTest, ServiceWaitsAreWaitedAsAskedAndLeaveTheBackOffAlone) {
    recorded_waits waits;
    retry_wait wait = waits.make();
    wait.after_network_failure();
    wait.wait_seconds(30);
    wait.wait_seconds(0);
    wait.wait_seconds(UINT64_MAX);
    EXPECT_EQ(waits.ms, (std::vector<std::uint64_t>{1000, 30000, 0, UINT64_MAX / 1000 * 1000}));
    EXPECT_EQ(wait.backoff_ms(), 2000u);
}

}  // namespace
}  // namespace reelpost
