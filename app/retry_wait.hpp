#pragma once
// The waits of the upload's retry loops. A request that got no HTTP response is retried after a
// back-off: 1 s after the first failure, doubling up to 30 s, shortened by a random part of up to
// a quarter so that many clients do not retry in step; any HTTP response starts the back-off
// over. Waits the service asks for are waited as asked. Sleeper and randomness are injectable.
#include <cstdint>
#include <functional>

namespace reelpost {

class retry_wait {
  public:
    using sleeper = std::function<void(std::uint64_t milliseconds)>;
    // A random number from 0 to `most`, both included.
    using jitter_source = std::function<std::uint64_t(std::uint64_t most)>;

    static constexpr std::uint64_t first_backoff_ms = 1000;
    static constexpr std::uint64_t longest_backoff_ms = 30000;

    // Sleeps with the platform, jitter from a random engine.
    retry_wait();
    retry_wait(sleeper sleep, jitter_source jitter);

    // Uniform jitter from a randomly seeded engine.
    [[nodiscard]] static jitter_source random_jitter();

    // After a request that ended without an HTTP response: waits, then doubles the back-off.
    void after_network_failure();
    // After any HTTP response: the next network failure waits the first step again.
    void after_response();
    // A wait the service's answer calls for.
    void wait_seconds(std::uint64_t seconds);

    // The back-off the next network failure starts from, before jitter.
    [[nodiscard]] std::uint64_t backoff_ms() const { return backoff_ms_; }

  private:
    sleeper sleep_;
    jitter_source jitter_;
    std::uint64_t backoff_ms_ = first_backoff_ms;
};

}  // namespace reelpost
