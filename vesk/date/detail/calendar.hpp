#pragma once
// Internal to vesk/date: the fixed calendar tables shared by date arithmetic, formatting and
// parsing: month lengths and offsets (common-year row, then leap-year row) and the English day and
// month names.
#include <array>
#include <cstdint>
#include <string_view>

namespace vesk::date::detail {

// days_before_month[leap][month - 1]
inline constexpr std::array<std::array<std::uint16_t, 12>, 2> days_before_month{{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
}};

// days_in_month[leap][month - 1]
inline constexpr std::array<std::array<std::uint8_t, 12>, 2> days_in_month{{
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
}};

// Sunday first.
inline constexpr std::array<std::string_view, 7> short_day_names{"Sun", "Mon", "Tue", "Wed",
                                                                 "Thu", "Fri", "Sat"};
inline constexpr std::array<std::string_view, 7> day_names{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
inline constexpr std::array<std::string_view, 12> short_month_names{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr std::array<std::string_view, 12> month_names{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace vesk::date::detail
