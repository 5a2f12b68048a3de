#include "vesk/date/cookie_date.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "vesk/date/date_time.hpp"
#include "vesk/date/detail/calendar.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/text/letter_case.hpp"
#include "vesk/text/parse_integer.hpp"

namespace vesk::http {
namespace {

// Every ASCII punctuation character except ':' (which belongs to times), plus TAB and space.
constexpr std::string_view delimiters = "\t !\"#$%&'()*+,-./;<=>?@[\\]^_`{|}~";

// Two-digit years: 0-68 are this century, 69-99 the last.
constexpr std::uint32_t last_two_digit_year_2000s = 68;
constexpr std::uint32_t max_cookie_year = 2999;
// The year is the first number above this.
constexpr std::uint32_t min_four_digit_year = 1899;

struct clock_time {
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

bool is_time_shaped(std::string_view token) {
    return token.size() == 8 && is_ascii_digit(token[0]) && is_ascii_digit(token[1]) &&
           token[2] == ':' && is_ascii_digit(token[3]) && is_ascii_digit(token[4]) &&
           token[5] == ':' && is_ascii_digit(token[6]) && is_ascii_digit(token[7]);
}

std::uint8_t two_digits(std::string_view token, std::size_t pos) {
    return parse_integer<std::uint8_t>(token.substr(pos, 2), nullptr, 10);
}

// 1 to 12 when the first three characters name a month, else 0.
unsigned month_of_word(std::string_view word) {
    if (word.size() < 3) {
        return 0;
    }
    for (std::size_t i = 0; i < date::detail::short_month_names.size(); ++i) {
        if (equals_nocase(word.substr(0, 3), date::detail::short_month_names[i])) {
            return static_cast<unsigned>(i + 1);
        }
    }
    return 0;
}

using number_list = std::vector<std::uint32_t>;

std::optional<std::size_t> first_in(const number_list& numbers, std::uint32_t low,
                                    std::uint32_t high, std::size_t from = 0) {
    for (std::size_t i = from; i < numbers.size(); ++i) {
        if (numbers[i] >= low && numbers[i] <= high) {
            return i;
        }
    }
    return std::nullopt;
}

std::uint32_t take(number_list& numbers, std::size_t index) {
    const std::uint32_t value = numbers[index];
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(index));
    return value;
}

// What the tokens of a text give: the first valid time, the numbers in order, and the month the
// first month word named (0: none).
struct date_tokens {
    std::optional<clock_time> time;
    number_list numbers;
    unsigned month = 0;
};

date_tokens read_tokens(std::string_view text) {
    date_tokens found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(delimiters, pos);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view token = text.substr(start, end - start);
        pos = end;

        if (is_time_shaped(token)) {
            // Only the first valid time counts: a later one, or an invalid one ("25:00:00"), is
            // dropped, and a time-shaped token is never a number or a word.
            const clock_time t{two_digits(token, 0), two_digits(token, 3), two_digits(token, 6)};
            if (!found.time && date_time::is_valid_time(t.hour, t.minute, t.second)) {
                found.time = t;
            }
        } else if (token.find_first_not_of("0123456789") == std::string_view::npos) {
            // Longer numbers saturate at the largest 32-bit value, which no date uses.
            found.numbers.push_back(parse_integer<std::uint32_t>(token, nullptr, 10));
        } else if (found.month == 0) {
            // Only the first word naming a month is used; zone names and weekdays are ignored.
            found.month = month_of_word(token);
        }
    }
    return found;
}

struct day_month {
    std::uint32_t day;
    std::uint32_t month;
};

// Day and month from numbers alone. D is the first possible day, M the first possible month after
// it; the numbers used are removed from the list.
std::optional<day_month> pair_day_month(number_list& numbers) {
    const auto d = first_in(numbers, 1, 31);
    if (!d) {
        return std::nullopt;
    }
    const auto m = first_in(numbers, 1, 12, *d + 1);
    const bool d_can_be_month = numbers[*d] <= 12;
    std::size_t day_index = 0;
    std::size_t month_index = 0;
    if (!m || (d_can_be_month && *m > *d + 1)) {
        // No month after D, or numbers stand between D and M: D is the month ("06/19/2021"), and
        // it cannot be one above 12.
        if (!d_can_be_month) {
            return std::nullopt;
        }
        const auto day = first_in(numbers, 1, 31, *d + 1);
        if (!day) {
            return std::nullopt;
        }
        month_index = *d;
        day_index = *day;
    } else {
        // Day first when two small numbers are adjacent ("09/06/2021").
        day_index = *d;
        month_index = *m;
    }
    const day_month result{numbers[day_index], numbers[month_index]};
    // Erase the later index first so the earlier one stays put.
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(std::max(day_index, month_index)));
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(std::min(day_index, month_index)));
    return result;
}

struct calendar_date {
    std::uint32_t year;
    std::uint32_t month;
    std::uint32_t day;
};

// Year, month and day from the numbers and the month a word named (0: none), before the year is
// widened; nullopt when the numbers cannot give all three.
std::optional<calendar_date> find_date(number_list& numbers, unsigned month_word) {
    // The year is the first number that can only be a full year.
    std::optional<std::uint32_t> year;
    if (const auto y = first_in(numbers, min_four_digit_year + 1, UINT32_MAX)) {
        year = take(numbers, *y);
    }
    if (month_word != 0 && year) {
        // Only the day is missing: the first number that can be one.
        const auto d = first_in(numbers, 1, 31);
        if (!d) {
            return std::nullopt;
        }
        return calendar_date{*year, month_word, numbers[*d]};
    }
    if (month_word != 0) {
        // Day and a short year: the first possible day, then the first number left is the year.
        if (numbers.size() < 2) {
            return std::nullopt;
        }
        const auto d = first_in(numbers, 1, 31);
        if (!d) {
            return std::nullopt;
        }
        const std::uint32_t day = take(numbers, *d);
        return calendar_date{numbers.front(), month_word, day};
    }
    // Numbers alone give day and month; without a year, a third number gives it.
    if (numbers.size() < (year ? 2u : 3u)) {
        return std::nullopt;
    }
    const auto pair = pair_day_month(numbers);
    if (!pair) {
        return std::nullopt;
    }
    return calendar_date{year ? *year : numbers.front(), pair->month, pair->day};
}

}  // namespace

std::int64_t parse_cookie_date(std::string_view text) {
    date_tokens found = read_tokens(text);
    // A date without a time of day is no date.
    if (!found.time) {
        return 0;
    }
    auto date = find_date(found.numbers, found.month);
    if (!date || date->year > max_cookie_year || date->day == 0) {
        return 0;
    }
    if (date->year <= last_two_digit_year_2000s) {
        date->year += 2000;
    } else if (date->year <= 99) {
        date->year += 1900;
    }
    // The calendar value decides whether the date exists (31 February, 29 February 2100).
    try {
        const date_time value(static_cast<std::uint16_t>(date->year),
                              static_cast<std::uint8_t>(date->month),
                              static_cast<std::uint8_t>(date->day), found.time->hour,
                              found.time->minute, found.time->second, 0);
        return value.to_seconds();
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

}  // namespace vesk::http
