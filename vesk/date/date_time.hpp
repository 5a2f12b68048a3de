#pragma once
// A proleptic Gregorian calendar value in UTC with nanoseconds, and its count of seconds since
// 1970-01-01 00:00:00 UTC (cached in the value). Constructors taking calendar fields validate them
// and throw std::invalid_argument("Invalid date"); nothing else throws.
#include <cstdint>
#include <ctime>

#include "vesk/export.hpp"

namespace vesk {

// A calendar date and time of day in UTC, to the nanosecond.
class VESK_API date_time {
  public:
    // Whole-second constructors; `nanoseconds` must be 0 to 999 999 999.
    date_time(std::uint16_t year, std::uint8_t month, std::uint8_t day, std::uint8_t hour = 0,
              std::uint8_t minute = 0, std::uint8_t second = 0, std::int32_t nanoseconds = 0);
    // Seconds since 1970-01-01 00:00:00 UTC; negative counts are dates before 1970.
    explicit date_time(std::int64_t seconds_since_1970);
    // Broken-down calendar fields (years since 1900, months since January); weekday, day of year
    // and daylight-saving flag are not read.
    explicit date_time(const std::tm& fields);

    // The system clock, in UTC, with its 100-nanosecond resolution.
    [[nodiscard]] static date_time now();
    // A clock reading in 100-nanosecond units since 1601-01-01 00:00:00 UTC (file-time scale).
    [[nodiscard]] static date_time from_file_time(std::uint64_t ticks_100ns);

    // Whether the Gregorian year has a February 29.
    [[nodiscard]] static bool is_leap_year(std::uint32_t year);
    // Whether year (1 to 65535), month (1 to 12) and day (1 to the month's length) make a date.
    [[nodiscard]] static bool is_valid_date(std::uint32_t year, std::uint32_t month,
                                            std::uint32_t day, bool leap_year);
    // Whether the fields make a time of day; seconds 60 and 61 admit leap seconds.
    [[nodiscard]] static bool is_valid_time(std::uint32_t hour, std::uint32_t minute,
                                            std::uint32_t second);

    // Throws std::invalid_argument("Invalid date") unless every field is in range.
    void validate() const;

    // Sets the date when it is valid; false (and the value unchanged) when it is not.
    [[nodiscard]] bool set_date(std::uint16_t year, std::uint8_t month, std::uint8_t day);
    // Sets the time of day when it is valid; false (and the value unchanged) when it is not.
    [[nodiscard]] bool set_time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second);

    // Whole seconds since 1970-01-01 00:00:00 UTC; negative before 1970.
    [[nodiscard]] std::int64_t to_seconds() const;
    // The broken-down fields (years since 1900, months since January), weekday and day of year
    // included.
    [[nodiscard]] std::tm to_tm() const;

    // Nanoseconds past the second, 0 to 999 999 999.
    [[nodiscard]] std::int32_t nanoseconds() const { return nanoseconds_; }
    // The year, 1 to 65535.
    [[nodiscard]] std::uint16_t year() const { return year_; }
    // The month, 1 = January.
    [[nodiscard]] std::uint8_t month() const { return month_; }
    // The day of the month, from 1.
    [[nodiscard]] std::uint8_t day() const { return day_; }
    // The hour, 0 to 23.
    [[nodiscard]] std::uint8_t hour() const { return hour_; }
    // The minute, 0 to 59.
    [[nodiscard]] std::uint8_t minute() const { return minute_; }
    // The second, 0 to 61 (leap seconds).
    [[nodiscard]] std::uint8_t second() const { return second_; }
    // Whether the value's year is a leap year.
    [[nodiscard]] bool leap_year() const { return leap_year_; }
    // Day of week, 0 = Sunday.
    [[nodiscard]] int weekday() const;
    // Day of the year, 0 = January 1.
    [[nodiscard]] int day_of_year() const;

    // The same instant: equal seconds and nanoseconds.
    friend bool operator==(const date_time& a, const date_time& b) {
        return a.to_seconds() == b.to_seconds() && a.nanoseconds_ == b.nanoseconds_;
    }

  private:
    void set_from_seconds(std::int64_t seconds_since_1970);
    [[nodiscard]] std::int64_t days_since_1970() const;

    // The cache is filled on demand by the const to_seconds().
    mutable std::int64_t seconds_ = 0;
    std::int32_t nanoseconds_ = 0;
    std::uint16_t year_ = 1970;
    std::uint8_t month_ = 1;
    std::uint8_t day_ = 1;
    std::uint8_t hour_ = 0;
    std::uint8_t minute_ = 0;
    std::uint8_t second_ = 0;
    bool leap_year_ = false;
    mutable bool seconds_known_ = false;
};

}  // namespace vesk
