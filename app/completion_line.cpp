#include "app/completion_line.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace reelpost {

namespace {

constexpr std::uint64_t kib = 1024;
// A value that one decimal would show as 1024.0 is shown in the next unit.
constexpr double next_unit_from = 1023.95;
constexpr std::int64_t ms_per_second = 1000;
constexpr std::int64_t seconds_per_minute = 60;
constexpr std::int64_t seconds_per_hour = 3600;
// Below this many seconds a tenth still tells something.
constexpr std::int64_t tenths_below_ms = 10 * ms_per_second;

std::string formatted(const char* format, double value, const char* unit) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), format, value, unit);
    return text.data();
}

}  // namespace

std::vector<std::string> readable_size(std::uint64_t bytes) {
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < kib) {
        return {std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes")};
    }
    double value = static_cast<double>(bytes) / kib;
    std::size_t unit = 0;
    while (value >= next_unit_from && unit + 1 < std::size(units)) {
        value /= kib;
        ++unit;
    }
    // One decimal: a rounded figure beside the exact count, which stays the truth.
    return {formatted("%.1f %s", value, units[unit]), "(" + std::to_string(bytes) + " bytes)"};
}

std::string readable_duration(std::chrono::milliseconds took) {
    const std::int64_t ms = took.count() < 0 ? 0 : took.count();
    if (ms < tenths_below_ms) {
        return formatted("%.1f %s", static_cast<double>(ms) / ms_per_second, "s");
    }
    const std::int64_t seconds = (ms + ms_per_second / 2) / ms_per_second;
    std::array<char, 48> text{};
    if (seconds < seconds_per_minute) {
        std::snprintf(text.data(), text.size(), "%lld s", static_cast<long long>(seconds));
    } else if (seconds < seconds_per_hour) {
        std::snprintf(text.data(), text.size(), "%lld min %02lld s",
                      static_cast<long long>(seconds / seconds_per_minute),
                      static_cast<long long>(seconds % seconds_per_minute));
    } else {
        std::snprintf(text.data(), text.size(), "%lld h %02lld min",
                      static_cast<long long>(seconds / seconds_per_hour),
                      static_cast<long long>(seconds % seconds_per_hour / seconds_per_minute));
    }
    return text.data();
}

std::vector<std::string> completion_line(std::uint64_t size,
                                         std::optional<std::uint64_t> first_offset,
                                         std::chrono::milliseconds took) {
    std::vector<std::string> words{"Upload", "complete:"};
    const auto add = [&words](std::vector<std::string> more) {
        words.insert(words.end(), more.begin(), more.end());
    };
    if (!first_offset) {
        add({"the", "service", "already", "held", "all"});
        add(readable_size(size));
        words.back() += ".";
        return words;
    }
    add(readable_size(size));
    if (*first_offset > 0) {
        // A continued upload: what came before this run is not counted in its time.
        words.back() += ",";
        add({"the", "last"});
        add(readable_size(size - *first_offset));
        add({"of", "it"});
    }
    add({"sent", "in", readable_duration(took) + "."});
    return words;
}

}  // namespace reelpost
