#pragma once
// One progress meter: bytes done of the expected total, a 25-cell bar, the percentage, a speed
// averaged over the last 15 one-second samples and the time left, redrawn in place on one console
// line and repeated in the window title. A plain value owned by its user; the clock and the
// printer are injectable so that the drawing can be driven without waiting.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/line_printer.hpp"

namespace reelpost {

struct TransferStats {
    // Whole seconds since 1970-01-01 UTC.
    using clock = std::function<std::int64_t()>;

    // The average spans this many one-second samples.
    static constexpr std::size_t sample_count = 15;

    explicit TransferStats(std::uint64_t total);
    TransferStats(std::uint64_t total, line_printer& printer, clock now);

    // Adds `delta` to the position and draws.
    void advance(std::uint64_t delta);
    // Moves to the absolute position `now` and draws, unless the attempt under way has already
    // brought the meter to total.
    void update(std::uint64_t now);
    // A transfer attempt sends from `offset`. The speed counts only the bytes this run moves:
    // the first attempt's offset (the bytes the service held before) is the base of the
    // samples, and an attempt that steps back below the position shown measures from its own
    // start, and draws again even after an earlier attempt reached total.
    void start_attempt(std::uint64_t offset);
    // Clamps, samples the speed and redraws the line (with the title); the line at total is
    // shown at once, even by a printer that paces its redraws. A meter whose total is 0 draws
    // nothing: it has no percentage to show.
    void draw();

    std::uint64_t total;
    std::uint64_t position = 0;
    std::array<std::uint64_t, sample_count> samples{};
    // Length of the speed text on the screen: of the previous redraw, unless the printer held
    // that one back.
    std::uint64_t printed_length = 0;
    std::int64_t last_time;
    std::uint64_t last_position = 0;
    std::uint64_t average = 0;

  private:
    void take_sample(std::int64_t now);

    line_printer* printer_;
    clock clock_;
    bool attempt_started_ = false;
    // Length of the speed text of the redraw the printer holds, if it holds one.
    std::optional<std::uint64_t> held_length_;
};

// The transfer's progress hook: absolute positions from the session. Reports of at most 1023
// bytes are ignored; `expected_end` is not used.
void transfer_progress(TransferStats& stats, std::uint64_t expected_end, std::uint64_t now);

}  // namespace reelpost
