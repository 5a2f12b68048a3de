#include "vesk/date/cookie_date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vesk/date/date_time.hpp"

namespace {

using vesk::date_time;
using vesk::http::parse_cookie_date;

std::int64_t at(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                unsigned second = 0) {
    return date_time(static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                     static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(hour),
                     static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second))
        .to_seconds();
}

struct date_case {
    std::string text;
    std::int64_t expected;
};

TEST(CookieDateTest, ParsesTheDocumentedForms) {
    const std::int64_t june9 = 1'623'233'894;
    const date_case cases[] = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", june9},
        {"Wednesday, 09-Jun-21 10:18:14 GMT", june9},
        {"Wed Jun  9 10:18:14 2021", june9},
        {"09/06/2021 10:18:14", june9},
        {"2021-06-09 10:18:14", at(2021, 9, 6, 10, 18, 14)},
        {"06/19/2021 10:18:14", at(2021, 6, 19, 10, 18, 14)},
        {"Wed, 09 Jun 2021", 0},
        {"Wed, 09 Jun 2021 9:05:00", 0},
        {"Thu, 31 Feb 2021 00:00:00 GMT", 0},
        {"Sat, 29 Feb 2100 00:00:00 GMT", 0},
        {"Tue, 29 Feb 2000 00:00:00 GMT", at(2000, 2, 29)},
        {"01 Jan 68 00:00:00", at(2068, 1, 1)},
        {"01 Jan 69 00:00:00", -31'536'000},
        {"01 Jan 3000 00:00:00", 0},
        {"10:00:00 Jan 1 2020 11:00:00", at(2020, 1, 1, 10)},
        {"25:00:00 Jan 1 2020 11:00:00", at(2020, 1, 1, 11)},
        {"1970-01-01 00:00:00", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cookie_date(c.text), c.expected) << c.text;
    }
}

TEST(CookieDateTest, TokenAndPairingRules) {
    const date_case cases[] = {
        // Zone words and offsets are ignored; the time stands as UTC.
        {"Wed, 09 Jun 2021 10:18:14 +0200", 1'623'233'894},
        {"Wed, 09 Jun 2021 10:18:14 PST", 1'623'233'894},
        // Full month names, any case, and longer words on their first three letters.
        {"9 JUNE 2021 10:18:14", 1'623'233'894},
        {"9 junk 2021 10:18:14", 1'623'233'894},
        // Two-letter words never name a month.
        {"Ju 9 6 2021 10:18:14", 1'623'233'894},
        // The first month word counts.
        {"Jun Jul 9 2021 10:18:14", 1'623'233'894},
        // Month word, no year: the day comes out first, then the year.
        {"Jun 9 21 10:18:14", 1'623'233'894},
        {"Jun 21 10:18:14", 0},  // two numbers are needed
        // No month word, no year: three numbers.
        {"9 6 21 10:18:14", 1'623'233'894},
        {"9 6 10:18:14", 0},
        // D is a month, a number stands between D and M: D is the month.
        {"6 40 19 1 2021 10:18:14", at(2021, 6, 19, 10, 18, 14)},
        // No month after D and D cannot be a month.
        {"19 20 2021 10:18:14", 0},
        // No day at all.
        {"0 0 2021 10:18:14", 0},
        {"Jun 0 2021 10:18:14", 0},
        // Leap seconds are times; hour 24 is not.
        {"Jun 30 2015 23:59:60", at(2015, 6, 30, 23, 59, 59) + 1},
        {"Jun 30 2015 24:00:00", 0},
        // Years below 1900 that are not two-digit stay as they are.
        {"Jun 9 1850 10:18:14", at(1850, 6, 9, 10, 18, 14)},
        // Numbers too long for 32 bits saturate and are then too large a year.
        {"Jun 9 99999999999999999999 10:18:14", 0},
        // ':' is a token character, other punctuation a delimiter.
        {"Wed,09-Jun-2021/10:18:14", 1'623'233'894},
        {"10:18:14:00 Jun 9 2021", 0},
        {"", 0},
        {"\x80\xff Jun 9 2021 10:18:14", 1'623'233'894},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cookie_date(c.text), c.expected) << c.text;
    }
}

TEST(CookieDateTest, ToleratesEmbeddedNulAndLongJunk) {
    // NUL is a token character like any other control byte.
    const std::string nul_in_word("Wed\0, 09 Jun 2021 10:18:14 GMT", 30);
    EXPECT_EQ(parse_cookie_date(nul_in_word), 1'623'233'894);
    const std::string nul_after_time("Wed, 09 Jun 2021 10:18:14\0 GMT", 30);
    EXPECT_EQ(parse_cookie_date(nul_after_time), 0);
    std::string junk(100'000, ',');
    junk += "Jun 9 2021 10:18:14";
    EXPECT_EQ(parse_cookie_date(junk), 1'623'233'894);
    EXPECT_EQ(parse_cookie_date(std::string(100'000, '7')), 0);
}

}  // namespace
