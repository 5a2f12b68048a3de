#include "app/retry_wait.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <utility>

#include "vesk/platform/sleep.hpp"

namespace reelpost {

namespace {

constexpr std::uint64_t jitter_share = 4;  // up to a quarter of the back-off

}  // namespace

retry_wait::jitter_source retry_wait::random_jitter() {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine](std::uint64_t most) {
        return std::uniform_int_distribution<std::uint64_t>(0, most)(*engine);
    };
}

retry_wait::retry_wait() : retry_wait(vesk::platform::sleep_ms, random_jitter()) {}

retry_wait::retry_wait(sleeper sleep, jitter_source jitter)
    : sleep_(std::move(sleep)), jitter_(std::move(jitter)) {}

void retry_wait::after_network_failure() {
    const std::uint64_t jitter =
        std::min(jitter_(backoff_ms_ / jitter_share), backoff_ms_ / jitter_share);
    sleep_(backoff_ms_ - jitter);
    backoff_ms_ = std::min(backoff_ms_ * 2, longest_backoff_ms);
}

void retry_wait::after_response() {
    backoff_ms_ = first_backoff_ms;
}

void retry_wait::wait_seconds(std::uint64_t seconds) {
    constexpr std::uint64_t ms_per_second = 1000;
    constexpr std::uint64_t longest = std::numeric_limits<std::uint64_t>::max() / ms_per_second;
    sleep_(std::min(seconds, longest) * ms_per_second);
}

}  // namespace reelpost
