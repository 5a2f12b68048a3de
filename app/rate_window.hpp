#pragma once
// The rate a terminal's meter shows: bytes per second over the last few seconds of positions,
// measured on a monotonic clock with sub-second readings. The first second after a start (a new
// operation, a new attempt, the end of a wait) is left out, because the buffers between program
// and peer fill then at a speed the link does not have. Until the readings span long enough the
// rate is not known, and a meter shows no figure for it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace reelpost {

class rate_window {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    // Readings before this much time after the start do not count.
    static constexpr std::chrono::milliseconds settling{1000};
    // The rate spans at most this much of the recent past: long enough to even out the bursts of
    // a link, short enough to follow a change within a few seconds.
    static constexpr std::chrono::milliseconds span{5000};
    // A rate over less time than this is not yet known.
    static constexpr std::chrono::milliseconds shortest_span{1500};
    // Readings closer together than this are taken as one, which bounds the readings kept.
    static constexpr std::chrono::milliseconds reading_interval{100};

    // Starts over at `now`; readings from `now + settling` on count.
    void restart(time_point now);
    // The position (which never goes back within a start) at `now`.
    void add(time_point now, std::uint64_t position);
    // Bytes per second, when the readings span at least `shortest_span`.
    [[nodiscard]] std::optional<std::uint64_t> bytes_per_second() const;

  private:
    struct reading {
        time_point time;
        std::uint64_t position;
    };
    std::optional<time_point> counts_from_;
    std::deque<reading> readings_;
};

}  // namespace reelpost
