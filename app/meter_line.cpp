#include "app/meter_line.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace reelpost {

namespace {

// " [" cells "]": the bar takes three columns more than its cells.
constexpr std::size_t bar_frame = 3;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * 1024;
constexpr std::uint64_t gib = mib * 1024;

std::string bar(std::uint64_t percent, std::size_t cells) {
    const std::size_t filled = static_cast<std::size_t>(percent * cells / 100);
    std::string text = " [";
    text.append(filled, '*');
    text.append(cells - filled, '-');
    text += ']';
    return text;
}

struct unit {
    std::uint64_t size;
    const char* name;
};

// The largest binary unit `bytes` reaches.
unit unit_of(std::uint64_t bytes) {
    for (const unit u : {unit{gib, "GiB"}, unit{mib, "MiB"}, unit{kib, "KiB"}}) {
        if (bytes >= u.size) {
            return u;
        }
    }
    return {1, "B"};
}

// `bytes` in `u` with three significant digits (four from 1000 up), cut rather than rounded so
// that a figure never claims more than there is: 1.42, 12.3, 286, 1023.
std::string in_unit(std::uint64_t bytes, unit u) {
    char text[32];
    const std::uint64_t whole = bytes / u.size;
    const std::uint64_t rest = bytes % u.size;
    if (u.size == 1 || whole >= 100) {
        std::snprintf(text, sizeof text, "%" PRIu64, whole);
    } else if (whole >= 10) {
        std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64, whole, rest * 10 / u.size);
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64, whole, rest * 100 / u.size);
    }
    return text;
}

std::string speed_text(std::uint64_t bytes_per_second) {
    // The units of the meter's own text.
    const unit u = unit_of(bytes_per_second);
    static constexpr std::array<const char*, 4> names = {"B/s", "KB/s", "MB/s", "GB/s"};
    const std::size_t index = u.size == gib ? 3 : u.size == mib ? 2 : u.size == kib ? 1 : 0;
    return ' ' + in_unit(bytes_per_second, u) + ' ' + names[index];
}

// Whole seconds, rounded up: a transfer that has bytes left is not shown as done.
std::uint64_t seconds_left(std::uint64_t bytes, std::uint64_t bytes_per_second) {
    return bytes / bytes_per_second + (bytes % bytes_per_second != 0 ? 1 : 0);
}

// " 0:00:41 left", " 3 d 04:05:06 left".
std::string time_left_text(std::uint64_t seconds) {
    char text[64];
    const auto h = static_cast<unsigned>(seconds / 3600 % 24);
    const auto m = static_cast<unsigned>(seconds / 60 % 60);
    const auto s = static_cast<unsigned>(seconds % 60);
    if (seconds >= 86400) {
        std::snprintf(text, sizeof text, " %" PRIu64 " d %02u:%02u:%02u left", seconds / 86400, h,
                      m, s);
    } else {
        std::snprintf(text, sizeof text, " %u:%02u:%02u left", h, m, s);
    }
    return text;
}

const char* phase_words(meter_phase phase) {
    switch (phase) {
        case meter_phase::checking:
            return "Checking the file";
        case meter_phase::uploading:
            return "Uploading";
        case meter_phase::waiting:
            return "Waiting for the service";
        case meter_phase::done:
            return "Uploaded";
    }
    return "";
}

// The fields a layout may hold; a layout with counts has room for the bar after them.
enum class field { label, short_label, counts, short_counts, percent, speed, time_left };

// Layouts from the fullest to the barest; the first that fits is shown, with a bar when room is
// left for one. A waiting line keeps saying what it waits for longest.
const std::vector<std::vector<field>>& layouts(meter_phase phase) {
    using f = field;
    static const std::vector<std::vector<field>> progress = {
        {f::label, f::counts, f::percent, f::speed, f::time_left},
        {f::label, f::short_counts, f::percent, f::speed, f::time_left},
        {f::short_counts, f::percent, f::speed, f::time_left},
        {f::label, f::short_counts, f::percent, f::speed},
        {f::short_counts, f::percent, f::speed},
        {f::short_counts, f::percent},
        {f::percent, f::speed},
        {f::percent},
    };
    static const std::vector<std::vector<field>> waiting = {
        {f::label, f::counts, f::percent},
        {f::label, f::short_counts, f::percent},
        {f::label, f::percent},
        {f::short_label, f::short_counts, f::percent},
        {f::short_label, f::percent},
        {f::percent},
    };
    return phase == meter_phase::waiting ? waiting : progress;
}

}  // namespace

std::string meter_line::text() const {
    std::string line = "\r " + counts + bar(percent, full_bar_cells) + ' ' +
                       std::to_string(percent) + '%' + speed + remaining;
    line.append(padding, ' ');
    return line;
}

std::string meter_line::fitted(unsigned width) const {
    const std::size_t columns = (width == 0 ? assumed_width : width) - 1;
    const meter_figures& f = figures;
    const std::uint64_t position = f.position < f.total ? f.position : f.total;
    // position <= total, so the product only overflows for totals above 2^64 / 100 bytes.
    const std::uint64_t shown_percent = f.total == 0 ? 0 : position * 100 / f.total;
    const unit total_unit = unit_of(f.total);
    const bool timed = f.speed && *f.speed > 0 &&
                       (f.phase == meter_phase::uploading || f.phase == meter_phase::checking);

    const auto text_of = [&](field which) -> std::string {
        switch (which) {
            case field::label:
                return std::string(" ") + phase_words(f.phase);
            case field::short_label:
                return " Waiting";
            case field::counts:
                return ' ' + std::to_string(position) + '/' + std::to_string(f.total);
            case field::short_counts:
                return ' ' + in_unit(position, total_unit) + '/' + in_unit(f.total, total_unit) +
                       ' ' + total_unit.name;
            case field::percent:
                return ' ' + std::to_string(shown_percent) + '%';
            case field::speed:
                return f.speed && f.phase != meter_phase::waiting ? speed_text(*f.speed) : "";
            case field::time_left:
                return timed ? time_left_text(seconds_left(f.total - position, *f.speed)) : "";
        }
        return "";
    };

    for (const std::vector<field>& layout : layouts(f.phase)) {
        std::string before_bar;
        std::string after_bar;
        bool bar_placed = false;
        for (const field which : layout) {
            (bar_placed ? after_bar : before_bar) += text_of(which);
            if (which == field::counts || which == field::short_counts) {
                bar_placed = true;
            }
        }
        const std::size_t used = before_bar.size() + after_bar.size();
        if (used > columns) {
            continue;
        }
        const std::size_t room = columns - used;
        if (!bar_placed || room < bar_frame + fewest_bar_cells) {
            return "\r" + before_bar + after_bar;
        }
        const std::size_t cells = std::min<std::size_t>(full_bar_cells, room - bar_frame);
        return "\r" + before_bar + bar(shown_percent, cells) + after_bar;
    }
    // Not even the percentage fits: a figure cut short would read as another one.
    return "\r";
}

std::string meter_line::title() const {
    const meter_figures& f = figures;
    const std::uint64_t position = f.position < f.total ? f.position : f.total;
    std::string text = phase_words(f.phase);
    if ((f.phase == meter_phase::uploading || f.phase == meter_phase::checking) && f.total > 0) {
        text += ' ' + std::to_string(position * 100 / f.total) + '%';
    }
    return text;
}

}  // namespace reelpost
