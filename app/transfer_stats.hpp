#pragma once
// One progress meter: bytes done of the expected total, a 25-cell bar, the percentage, a speed
// averaged over the last 15 one-second samples and the time left, redrawn in place on one console
// line and repeated in the window title. A plain value owned by its user; the clocks and the
// printer are injectable so that the drawing can be driven without waiting.
//
// A terminal or console is shown truer figures than that text (meter_line): the bytes the peer
// holds (the position less the connection's backlog, when the session can tell it), their rate
// over the last seconds (rate_window) and the phase; the meter goes on showing them after the
// last byte was written, until the peer holds it, and then says that its answer is awaited.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/line_printer.hpp"
#include "app/rate_window.hpp"

namespace reelpost {

struct TransferStats {
    // Whole seconds since 1970-01-01 UTC.
    using clock = std::function<std::int64_t()>;

    // The average spans this many one-second samples.
    static constexpr std::size_t sample_count = 15;

    // A monotonic clock for the terminal's rate.
    using steady_clock = std::function<std::chrono::steady_clock::time_point()>;
    // The bytes reported as sent that the peer does not hold yet; nothing when unknown.
    using backlog_query = std::function<std::optional<std::uint64_t>()>;

    explicit TransferStats(std::uint64_t total);
    TransferStats(std::uint64_t total, line_printer& printer, clock now,
                  steady_clock steady = std::chrono::steady_clock::now);

    // What the operation does; a meter starts uploading.
    void set_phase(meter_phase phase) { phase_ = phase; }
    void set_backlog(backlog_query backlog) { backlog_ = std::move(backlog); }

    // Adds `delta` to the position and draws.
    void advance(std::uint64_t delta);
    // Moves to the absolute position `now` and draws, unless the attempt under way has already
    // brought the meter to total; then only a terminal's figures are drawn again.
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
    // The upload is complete: a terminal shows the whole file held and the run's average rate,
    // unless no attempt started (the service held the file already).
    void finish();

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
    // The figures a terminal shows now.
    [[nodiscard]] meter_figures figures();
    // A redraw of the terminal's figures alone; nothing for a file or pipe.
    void draw_figures(line_printer::urgency when);

    line_printer* printer_;
    clock clock_;
    steady_clock steady_;
    backlog_query backlog_;
    meter_phase phase_ = meter_phase::uploading;
    rate_window window_;
    // The run's first position and its time, for the average of a finished upload.
    std::uint64_t run_start_position_ = 0;
    std::chrono::steady_clock::time_point run_start_;
    // When the peer was first seen to hold every byte of the attempt under way.
    std::optional<std::chrono::steady_clock::time_point> all_held_;
    // The first position of the attempt under way: the peer holds at least that much.
    std::uint64_t attempt_offset_ = 0;
    // The phase shown last, so that a new one is shown at once.
    std::optional<meter_phase> shown_phase_;
    bool attempt_started_ = false;
    // Length of the speed text of the redraw the printer holds, if it holds one.
    std::optional<std::uint64_t> held_length_;
};

// The transfer's progress hook: absolute positions from the session. Reports of at most 1023
// bytes are ignored; `expected_end` is not used.
void transfer_progress(TransferStats& stats, std::uint64_t expected_end, std::uint64_t now);

}  // namespace reelpost
