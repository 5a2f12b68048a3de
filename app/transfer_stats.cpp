#include "app/transfer_stats.hpp"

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

TransferStats::TransferStats(std::uint64_t total, line_printer& printer, clock now)
    : total(total), printer_(&printer), clock_(std::move(now)) {
    last_time = clock_();
}

void TransferStats::advance(std::uint64_t delta) {
    position += delta;
    draw();
}

void TransferStats::update(std::uint64_t now) {
    if (position == total) {
        return;
    }
    position = now;
    draw();
}

void TransferStats::start_attempt(std::uint64_t offset) {
    if (!attempt_started_) {
        // The time base stays the construction, so that an upload from 0 is measured as ever.
        attempt_started_ = true;
        last_position = offset;
        return;
    }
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
    meter_line line{std::to_string(position) + '/' + std::to_string(total), percent, {}, {}, 0};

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

    // The end of the operation is shown at once, however recent the previous redraw.
    printer_->redraw(
        line, std::to_string(percent) + "% " + line.counts,
        position == total ? line_printer::urgency::at_once : line_printer::urgency::when_due);
    // The padding must cover the speed text on the screen, not one held back and never shown.
    if (printer_->redraw_held()) {
        held_length_ = speed_length;
    } else {
        printed_length = speed_length;
        held_length_.reset();
    }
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
