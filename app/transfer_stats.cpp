#include "app/transfer_stats.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "vesk/platform/clock.hpp"

namespace reelpost {

namespace {

// The first reports of a request count the bytes of its headers, not of the file.
constexpr std::uint64_t smallest_reported_position = 1024;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * 1024;
constexpr std::uint64_t gib = mib * 1024;

// " 1.5 MB/s": the value in the largest unit it reaches, at most 6 significant digits.
std::string speed_text(std::uint64_t average) {
    char text[64];
    if (average >= gib) {
        std::snprintf(text, sizeof text, " %g GB/s", static_cast<double>(average) / gib);
    } else if (average >= mib) {
        std::snprintf(text, sizeof text, " %g MB/s", static_cast<double>(average) / mib);
    } else if (average >= kib) {
        std::snprintf(text, sizeof text, " %g KB/s", static_cast<double>(average) / kib);
    } else {
        std::snprintf(text, sizeof text, " %" PRIu64 " B/s", average);
    }
    return text;
}

// "  d:hh:mm:ss"; each figure is shown as a 32-bit value.
std::string remaining_text(std::uint64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "  %u:%02u:%02u:%02u", static_cast<unsigned>(seconds / 86400),
                  static_cast<unsigned>(seconds / 3600 % 24),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return text;
}

}  // namespace

TransferStats::TransferStats(std::uint64_t total)
    : TransferStats(total, line_printer::standard(), vesk::platform::now_seconds) {}

TransferStats::TransferStats(std::uint64_t total, line_printer& printer, clock now,
                             steady_clock steady)
    : total(total), printer_(&printer), clock_(std::move(now)), steady_(std::move(steady)) {
    last_time = clock_();
    run_start_ = steady_();
    window_.restart(run_start_);
}

void TransferStats::advance(std::uint64_t delta) {
    position += delta;
    draw();
}

void TransferStats::update(std::uint64_t now) {
    if (position == total) {
        // Written is not yet held: the terminal follows the peer to the end.
        draw_figures(line_printer::urgency::when_due);
        return;
    }
    position = now;
    draw();
}

void TransferStats::start_attempt(std::uint64_t offset) {
    // The rate starts over with every attempt: what came before a wait says nothing of now.
    window_.restart(steady_());
    attempt_offset_ = offset;
    if (!attempt_started_) {
        // The time base stays the construction, so that an upload from 0 is measured as ever.
        attempt_started_ = true;
        last_position = offset;
        run_start_position_ = offset;
        run_start_ = steady_();
        return;
    }
    all_held_.reset();
    if (offset < position) {
        // The bytes above the offset are sent again; the average so far stays as it is.
        position = offset;
        last_position = offset;
        last_time = clock_();
    }
}

void TransferStats::draw() {
    if (total == 0) {
        return;
    }
    if (position > total) {
        position = total;
    }
    // position <= total, so the product only overflows for totals above 2^64 / 100 bytes.
    const std::uint64_t percent = position * 100 / total;
    meter_line line{std::to_string(position) + '/' + std::to_string(total), percent, {}, {}, 0,
                    printer_->on_screen() ? figures() : meter_figures{}};

    take_sample(clock_());

    if (held_length_ && !printer_->redraw_held()) {
        // The line the printer held has been written since.
        printed_length = *held_length_;
        held_length_.reset();
    }
    line.speed = speed_text(average);
    if (average != 0) {
        line.remaining = remaining_text((total - position) / average);
    }
    if (line.speed.size() < printed_length) {
        line.padding = static_cast<std::size_t>(printed_length - line.speed.size());
    }
    const std::size_t speed_length = line.speed.size();

    // The end of the operation, and a new phase, are shown at once, however recent the previous
    // redraw.
    const bool new_phase = printer_->on_screen() && shown_phase_ != line.figures.phase;
    shown_phase_ = line.figures.phase;
    printer_->redraw(line, std::to_string(percent) + "% " + line.counts,
                     position == total || new_phase ? line_printer::urgency::at_once
                                                    : line_printer::urgency::when_due);
    // The padding must cover the speed text on the screen, not one held back and never shown.
    if (printer_->redraw_held()) {
        held_length_ = speed_length;
    } else {
        printed_length = speed_length;
        held_length_.reset();
    }
}

void TransferStats::finish() {
    if (!attempt_started_) {
        // The service held the file already: nothing was sent, and no line was drawn.
        return;
    }
    phase_ = meter_phase::done;
    draw_figures(line_printer::urgency::at_once);
}

meter_figures TransferStats::figures() {
    const std::chrono::steady_clock::time_point now = steady_();
    std::uint64_t held = position;
    if (phase_ != meter_phase::checking && phase_ != meter_phase::done && backlog_) {
        if (const std::optional<std::uint64_t> backlog = backlog_()) {
            // The peer holds at least what the attempt started from.
            const std::uint64_t least = std::min(attempt_offset_, held);
            held = held - least > *backlog ? held - *backlog : least;
        }
    }
    if (phase_ == meter_phase::done) {
        held = total;
    }
    window_.add(now, held);
    meter_figures f{phase_, held, total, window_.bytes_per_second()};
    if (f.phase == meter_phase::uploading && held >= total) {
        f.phase = meter_phase::waiting;
        if (!all_held_) {
            all_held_ = now;
        }
    }
    if (f.phase == meter_phase::done) {
        // The average of the run up to the moment the peer held it all (the wait for its answer
        // is no part of the rate), when it took long enough to tell one.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            all_held_.value_or(now) - run_start_);
        f.speed.reset();
        if (took >= rate_window::shortest_span && total > run_start_position_) {
            f.speed =
                (total - run_start_position_) * 1000 / static_cast<std::uint64_t>(took.count());
        }
    }
    return f;
}

void TransferStats::draw_figures(line_printer::urgency when) {
    if (total == 0 || !printer_->on_screen()) {
        return;
    }
    meter_line line{{}, 0, {}, {}, 0, figures()};
    if (shown_phase_ != line.figures.phase) {
        when = line_printer::urgency::at_once;
    }
    shown_phase_ = line.figures.phase;
    printer_->redraw(line, {}, when);
}

void TransferStats::take_sample(std::int64_t now) {
    if (now == last_time) {
        return;
    }
    if (position < last_position || now < last_time) {
        // A new attempt restarted below the last sample (or the clock went back): measure
        // from here on instead of taking a sample that would have to be negative.
        last_position = position;
        last_time = now;
        return;
    }
    const std::uint64_t sample =
        (position - last_position) / static_cast<std::uint64_t>(now - last_time);
    last_position = position;
    last_time = now;
    // The first sample fills every empty slot, so the average starts at the first speed; a
    // zero sample is replaced at the next shift and weighs in for one second only.
    for (std::size_t k = sample_count - 1; k >= 1; --k) {
        samples[k] = samples[k - 1] != 0 ? samples[k - 1] : sample;
    }
    samples[0] = sample;
    std::uint64_t sum = 0;
    for (const std::uint64_t s : samples) {
        sum += s;
    }
    average = sum / sample_count;
}

void transfer_progress(TransferStats& stats, std::uint64_t /*expected_end*/, std::uint64_t now) {
    if (now < smallest_reported_position) {
        return;
    }
    stats.update(now);
}

}  // namespace reelpost
