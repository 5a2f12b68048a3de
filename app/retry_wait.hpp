#pragma once
// Every wait of the upload's retry loops, so that no answer of the service and no state of the
// network makes the program ask more than about once a second.
// - A request that got no HTTP response is retried after a back-off: 1 s after the first
//   failure, doubling up to 30 s, shortened by a random part of up to a quarter so that many
//   clients do not retry in step.
// - The registration starts the back-off over on any HTTP response. The transfer starts it over
//   only when the service's count of bytes moved forward since the attempt that was cut: the
//   upload was making progress, so the next attempt follows at once, yet never sooner than a
//   second after the cut attempt began. A service that answers the question but cuts every upload
//   at once thus meets the growing back-off.
// - A wait the service asks for lasts at least a second and at most an hour.
// Sleeper, randomness and clock are injectable.
#include <cstdint>
#include <functional>
#include <utility>

namespace reelpost {

class retry_wait {
  public:
    using sleeper = std::function<void(std::uint64_t milliseconds)>;
    // A random number from 0 to `most`, both included.
    using jitter_source = std::function<std::uint64_t(std::uint64_t most)>;
    // Milliseconds on a clock that never goes back.
    using clock = std::function<std::uint64_t()>;

    static constexpr std::uint64_t first_backoff_ms = 1000;
    static constexpr std::uint64_t longest_backoff_ms = 30000;
    // The least time between the starts of two upload attempts.
    static constexpr std::uint64_t attempt_spacing_ms = 1000;
    // A wait of 0 (or a date, or no number) would make the loop ask again at once.
    static constexpr std::uint64_t shortest_service_wait_s = 1;
    // Beyond an hour the program would look hung; asking again then costs one request.
    static constexpr std::uint64_t longest_service_wait_s = 3600;

    // Sleeps with the platform until an interrupt ends the wait (run_interrupted), jitter from a
    // random engine, the steady clock.
    retry_wait();
    retry_wait(sleeper sleep, jitter_source jitter, clock now = steady_clock());

    // Uniform jitter from a randomly seeded engine.
    [[nodiscard]] static jitter_source random_jitter();
    [[nodiscard]] static clock steady_clock();

    // After a request that ended without an HTTP response: waits, then doubles the back-off.
    void after_network_failure();
    // The same in two steps, for a caller that announces the wait: the pause to take (the
    // back-off less its jitter), the back-off doubled for the next failure.
    [[nodiscard]] std::uint64_t take_network_pause();
    // Whether no request has failed since the service last answered (or the upload moved on).
    [[nodiscard]] bool failures_begin() const { return backoff_ms_ == first_backoff_ms; }
    // After any HTTP response to the registration: the next network failure waits the first step.
    void after_response();

    // Right before an upload attempt starts.
    void upload_starting();
    // Before the attempt that follows one cut short: `progressed` when the service now holds more
    // than when the cut attempt started.
    void after_cut_upload(bool progressed);
    // The same in two steps: the pause to take before that attempt (0: none), then pause() when
    // there is one.
    [[nodiscard]] std::uint64_t take_cut_upload_pause(bool progressed);
    // Waits that many milliseconds as every wait here does: told to the notice first, then slept
    // (an interrupt ends it).
    void pause(std::uint64_t milliseconds);

    // The wait taken for a service that asks for `seconds`.
    [[nodiscard]] static std::uint64_t service_wait_seconds(std::uint64_t seconds);
    // Waits that many seconds.
    void wait_seconds(std::uint64_t seconds);

    // The back-off the next network failure starts from, before jitter.
    [[nodiscard]] std::uint64_t backoff_ms() const { return backoff_ms_; }

    // Told the length of every wait right before it starts (the window title shows it).
    void set_notice(sleeper notice) { notice_ = std::move(notice); }

  private:
    sleeper sleep_;
    sleeper notice_;
    jitter_source jitter_;
    clock now_;
    std::uint64_t backoff_ms_ = first_backoff_ms;
    std::uint64_t upload_started_ms_ = 0;
};

}  // namespace reelpost
