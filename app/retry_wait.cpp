#include "app/retry_wait.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>

#include "app/interruption.hpp"

namespace reelpost {

namespace {

constexpr std::uint64_t jitter_share = 4;  // up to a quarter of the back-off
constexpr std::uint64_t ms_per_second = 1000;

}  // namespace

retry_wait::jitter_source retry_wait::random_jitter() {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine](std::uint64_t most) {
        return std::uniform_int_distribution<std::uint64_t>(0, most)(*engine);
    };
}

retry_wait::clock retry_wait::steady_clock() {
    return [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    };
}

retry_wait::retry_wait() : retry_wait(sleep_unless_interrupted, random_jitter()) {}

retry_wait::retry_wait(sleeper sleep, jitter_source jitter, clock now)
    : sleep_(std::move(sleep)), jitter_(std::move(jitter)), now_(std::move(now)) {}

void retry_wait::after_network_failure() {
    pause(take_network_pause());
}

std::uint64_t retry_wait::take_network_pause() {
    const std::uint64_t jitter =
        std::min(jitter_(backoff_ms_ / jitter_share), backoff_ms_ / jitter_share);
    const std::uint64_t pause = backoff_ms_ - jitter;
    backoff_ms_ = std::min(backoff_ms_ * 2, longest_backoff_ms);
    return pause;
}

void retry_wait::after_response() {
    backoff_ms_ = first_backoff_ms;
}

void retry_wait::upload_starting() {
    upload_started_ms_ = now_();
}

void retry_wait::after_cut_upload(bool progressed) {
    if (const std::uint64_t milliseconds = take_cut_upload_pause(progressed); milliseconds > 0) {
        pause(milliseconds);
    }
}

std::uint64_t retry_wait::take_cut_upload_pause(bool progressed) {
    if (!progressed) {
        return take_network_pause();
    }
    backoff_ms_ = first_backoff_ms;
    const std::uint64_t elapsed = now_() - upload_started_ms_;
    return elapsed < attempt_spacing_ms ? attempt_spacing_ms - elapsed : 0;
}

std::uint64_t retry_wait::service_wait_seconds(std::uint64_t seconds) {
    return std::clamp(seconds, shortest_service_wait_s, longest_service_wait_s);
}

void retry_wait::wait_seconds(std::uint64_t seconds) {
    pause(std::min(seconds, longest_service_wait_s) * ms_per_second);
}

void retry_wait::pause(std::uint64_t milliseconds) {
    if (notice_) {
        notice_(milliseconds);
    }
    sleep_(milliseconds);
}

}  // namespace reelpost
