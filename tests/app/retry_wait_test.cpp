#include "app/retry_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
    EXPECT_EQ(waits.ms, (std::vector<std::uint64_t>{1000, 30000, 0, 3600000}));
    EXPECT_EQ(wait.backoff_ms(), 2000u);
}

TEST(RetryWaitTest, ServiceWaitsLastASecondToAnHour) {
    const struct {
        std::uint64_t asked;
        std::uint64_t taken;
    } cases[] = {{0, 1},
                 {1, 1},
                 {5, 5},
                 {3599, 3599},
                 {3600, 3600},
                 {3601, 3600},
                 {100000000000000, 3600},
                 {UINT64_MAX, 3600}};
    for (const auto& c : cases) {
        EXPECT_EQ(retry_wait::service_wait_seconds(c.asked), c.taken) << c.asked;
    }
}

// A clock that moves only when told, and by the waits taken.
struct paced_waits {
    std::vector<std::uint64_t> ms;
    std::uint64_t now = 0;
    retry_wait make() {
        return retry_wait(
            [this](std::uint64_t wait) {
                ms.push_back(wait);
                now += wait;
            },
            [](std::uint64_t) { return std::uint64_t{0}; }, [this] { return now; });
    }
};

TEST(RetryWaitTest, ACutUploadThatProgressedIsRetriedASecondAfterItBeganAtTheEarliest) {
    paced_waits waits;
    retry_wait wait = waits.make();
    wait.after_network_failure();
    wait.after_network_failure();
    EXPECT_EQ(wait.backoff_ms(), 4000u);
    wait.upload_starting();
    waits.now += 300;
    wait.after_cut_upload(true);
    EXPECT_EQ(waits.ms.back(), 700u);
    EXPECT_EQ(wait.backoff_ms(), 1000u) << "progress starts the back-off over";
    wait.upload_starting();
    waits.now += 64000;
    const std::size_t before = waits.ms.size();
    wait.after_cut_upload(true);
    EXPECT_EQ(waits.ms.size(), before) << "a long attempt is followed at once";
}

TEST(RetryWaitTest, ACutUploadWithoutProgressKeepsTheBackOffGrowing) {
    paced_waits waits;
    retry_wait wait = waits.make();
    for (int i = 0; i < 7; ++i) {
        wait.upload_starting();
        wait.after_cut_upload(false);
    }
    EXPECT_EQ(waits.ms, (std::vector<std::uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST(RetryWaitTest, EveryWaitIsNoticedBeforeItStarts) {
    paced_waits waits;
    retry_wait wait = waits.make();
    std::vector<std::string> events;
    wait.set_notice([&](std::uint64_t ms) {
        events.push_back("notice " + std::to_string(ms) + " after " +
                         std::to_string(waits.ms.size()) + " waits");
    });
    wait.after_network_failure();
    wait.wait_seconds(3);
    wait.upload_starting();
    waits.now += 400;
    wait.after_cut_upload(true);
    EXPECT_EQ(events,
              (std::vector<std::string>{"notice 1000 after 0 waits", "notice 3000 after 1 waits",
                                        "notice 600 after 2 waits"}));
    EXPECT_EQ(waits.ms, (std::vector<std::uint64_t>{1000, 3000, 600}));
}

}  // namespace
}  // namespace reelpost
