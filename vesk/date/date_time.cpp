#include "vesk/date/date_time.hpp"

#include <stdexcept>

#include "vesk/date/detail/calendar.hpp"
#include "vesk/platform/clock.hpp"

namespace vesk {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::uint64_t ticks_per_second = 10'000'000;  // 100-nanosecond clock units
// 1970-01-01 00:00:00 UTC on the file-time scale (100 ns units since 1601-01-01).
constexpr std::uint64_t file_time_1970 = 116'444'736'000'000'000;
constexpr std::uint32_t max_year = 65'535;

// Days of the proleptic Gregorian calendar, counted in whole cycles.
constexpr std::int64_t days_per_400_years = 146'097;
constexpr std::int64_t days_per_100_years = 36'524;
constexpr std::int64_t days_per_4_years = 1'461;
constexpr std::int64_t days_per_year = 365;

// Days from 0001-01-01 to the first day of `year` (year >= 1).
constexpr std::int64_t days_before_year(std::int64_t year) {
    const std::int64_t y = year - 1;
    return y * days_per_year + y / 4 - y / 100 + y / 400;
}

constexpr std::int64_t days_0001_to_1970 = days_before_year(1970);

[[noreturn]] void throw_invalid() {
    throw std::invalid_argument("Invalid date");
}

}  // namespace

date_time::date_time(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour,
                     std::uint8_t minute, std::uint8_t second, std::int32_t nanoseconds)
    : nanoseconds_(nanoseconds),
      year_(year),
      month_(month),
      day_(day),
      hour_(hour),
      minute_(minute),
      second_(second),
      leap_year_(is_leap_year(year)) {
    validate();
}

date_time::date_time(std::int64_t seconds_since_1970) {
    set_from_seconds(seconds_since_1970);
    validate();
}

date_time::date_time(const std::tm& fields) {
    // Range checks come before narrowing so that out-of-range ints cannot wrap into valid fields.
    const std::int64_t year = std::int64_t{fields.tm_year} + 1900;
    const std::int64_t month = std::int64_t{fields.tm_mon} + 1;
    if (year < 1 || year > max_year || month < 1 || month > 12 || fields.tm_mday < 1 ||
        fields.tm_mday > 31 || fields.tm_hour < 0 || fields.tm_min < 0 || fields.tm_sec < 0 ||
        !is_valid_time(static_cast<std::uint32_t>(fields.tm_hour),
                       static_cast<std::uint32_t>(fields.tm_min),
                       static_cast<std::uint32_t>(fields.tm_sec))) {
        throw_invalid();
    }
    year_ = static_cast<std::uint16_t>(year);
    month_ = static_cast<std::uint8_t>(month);
    day_ = static_cast<std::uint8_t>(fields.tm_mday);
    hour_ = static_cast<std::uint8_t>(fields.tm_hour);
    minute_ = static_cast<std::uint8_t>(fields.tm_min);
    second_ = static_cast<std::uint8_t>(fields.tm_sec);
    leap_year_ = is_leap_year(year_);
    validate();
}

date_time date_time::now() {
    return from_file_time(platform::system_time_100ns());
}

date_time date_time::from_file_time(std::uint64_t ticks_100ns) {
    // Whole seconds and remainder on each side of 1970, in unsigned arithmetic so that no
    // reading can overflow; the remainder always counts forwards from the whole second.
    std::int64_t whole = 0;
    std::uint64_t rest = 0;
    if (ticks_100ns >= file_time_1970) {
        const std::uint64_t since = ticks_100ns - file_time_1970;
        whole = static_cast<std::int64_t>(since / ticks_per_second);
        rest = since % ticks_per_second;
    } else {
        const std::uint64_t before = file_time_1970 - ticks_100ns;
        whole = -static_cast<std::int64_t>((before + ticks_per_second - 1) / ticks_per_second);
        rest = (ticks_per_second - before % ticks_per_second) % ticks_per_second;
    }
    date_time value(whole);
    value.nanoseconds_ = static_cast<std::int32_t>(rest * 100);
    value.validate();
    return value;
}

bool date_time::is_leap_year(std::uint32_t year) {
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

bool date_time::is_valid_date(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                              bool leap_year) {
    return year != 0 && year <= max_year && month >= 1 && month <= 12 && day >= 1 &&
           day <= date::detail::days_in_month[leap_year ? 1 : 0][month - 1];
}

bool date_time::is_valid_time(std::uint32_t hour, std::uint32_t minute, std::uint32_t second) {
    // Seconds 60 and 61 admit leap seconds.
    return hour <= 23 && minute <= 59 && second <= 61;
}

void date_time::validate() const {
    if (!is_valid_date(year_, month_, day_, leap_year_) ||
        !is_valid_time(hour_, minute_, second_) || nanoseconds_ < 0 || nanoseconds_ > 999'999'999) {
        throw_invalid();
    }
}

bool date_time::set_date(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
    const bool leap = is_leap_year(year);
    if (!is_valid_date(year, month, day, leap)) {
        return false;
    }
    year_ = year;
    month_ = month;
    day_ = day;
    leap_year_ = leap;
    seconds_known_ = false;
    return true;
}

bool date_time::set_time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
    if (!is_valid_time(hour, minute, second)) {
        return false;
    }
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    seconds_known_ = false;
    return true;
}

std::int64_t date_time::days_since_1970() const {
    return days_before_year(year_) - days_0001_to_1970 +
           date::detail::days_before_month[leap_year_ ? 1 : 0][month_ - 1] + day_ - 1;
}

std::int64_t date_time::to_seconds() const {
    if (!seconds_known_) {
        seconds_ = days_since_1970() * seconds_per_day + hour_ * 3'600 + minute_ * 60 + second_;
        seconds_known_ = true;
    }
    return seconds_;
}

void date_time::set_from_seconds(std::int64_t seconds_since_1970) {
    std::int64_t days = seconds_since_1970 / seconds_per_day;
    std::int64_t rest = seconds_since_1970 % seconds_per_day;
    if (rest < 0) {
        rest += seconds_per_day;
        --days;
    }
    std::int64_t n = days + days_0001_to_1970;  // days since 0001-01-01
    if (n < 0 || n >= days_before_year(max_year + 1)) {
        throw_invalid();
    }
    const std::int64_t cycles_400 = n / days_per_400_years;
    n %= days_per_400_years;
    std::int64_t cycles_100 = n / days_per_100_years;
    if (cycles_100 == 4) {  // the last day of a 400-year cycle
        cycles_100 = 3;
    }
    n -= cycles_100 * days_per_100_years;
    const std::int64_t cycles_4 = n / days_per_4_years;
    n %= days_per_4_years;
    std::int64_t years = n / days_per_year;
    if (years == 4) {  // the last day of a leap year
        years = 3;
    }
    n -= years * days_per_year;

    year_ =
        static_cast<std::uint16_t>(cycles_400 * 400 + cycles_100 * 100 + cycles_4 * 4 + years + 1);
    leap_year_ = is_leap_year(year_);
    const auto& before = date::detail::days_before_month[leap_year_ ? 1 : 0];
    int month = 12;
    while (before[month - 1] > n) {
        --month;
    }
    month_ = static_cast<std::uint8_t>(month);
    day_ = static_cast<std::uint8_t>(n - before[month - 1] + 1);
    hour_ = static_cast<std::uint8_t>(rest / 3'600);
    minute_ = static_cast<std::uint8_t>(rest / 60 % 60);
    second_ = static_cast<std::uint8_t>(rest % 60);
    nanoseconds_ = 0;
    seconds_ = seconds_since_1970;
    seconds_known_ = true;
}

int date_time::weekday() const {
    // 1970-01-01 was a Thursday.
    const std::int64_t w = (days_since_1970() + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int date_time::day_of_year() const {
    return date::detail::days_before_month[leap_year_ ? 1 : 0][month_ - 1] + day_ - 1;
}

std::tm date_time::to_tm() const {
    std::tm fields{};
    fields.tm_sec = second_;
    fields.tm_min = minute_;
    fields.tm_hour = hour_;
    fields.tm_mday = day_;
    fields.tm_mon = month_ - 1;
    fields.tm_year = year_ - 1900;
    fields.tm_wday = weekday();
    fields.tm_yday = day_of_year();
    fields.tm_isdst = 0;
    return fields;
}

}  // namespace vesk
