#include "app/rate_window.hpp"

namespace reelpost {

void rate_window::restart(time_point now) {
    counts_from_ = now + settling;
    readings_.clear();
}

void rate_window::add(time_point now, std::uint64_t position) {
    if (!counts_from_) {
        restart(now);
    }
    if (now < *counts_from_) {
        return;
    }
    if (!readings_.empty() &&
        (position < readings_.back().position || now < readings_.back().time)) {
        // A position or a clock that went back starts the measure again from here.
        readings_.clear();
    }
    if (readings_.size() >= 2 && now - readings_[readings_.size() - 2].time < reading_interval) {
        // The newest reading moves; the one before it keeps the spacing.
        readings_.back() = {now, position};
    } else {
        readings_.push_back({now, position});
    }
    // The oldest reading kept is the newest one at least `span` old: the rate covers the span.
    while (readings_.size() > 2 && now - readings_[1].time >= span) {
        readings_.pop_front();
    }
}

std::optional<std::uint64_t> rate_window::bytes_per_second() const {
    if (readings_.size() < 2) {
        return std::nullopt;
    }
    const reading& first = readings_.front();
    const reading& last = readings_.back();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(last.time - first.time);
    if (elapsed < shortest_span) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(elapsed.count()) / 1e6;
    return static_cast<std::uint64_t>(static_cast<double>(last.position - first.position) /
                                      seconds);
}

}  // namespace reelpost
