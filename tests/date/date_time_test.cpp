/*
 * Checks date_time as a converter between calendar fields, seconds since 1970, std::tm and counts
 * of 100 nanoseconds. A table of fixed instants anchors the seconds, and a sweep over four
 * centuries then takes every day through both directions. The other tests pin the edges:
 * constructors throw std::invalid_argument for values out of range, while the setters and validity
 * checks answer with a bool. Apart from the test of now(), which brackets the real clock,
 * everything runs on fixed values.
 */
#include "vesk/date/date_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "vesk/platform/clock.hpp"

namespace {

using vesk::date_time;

struct calendar_case {
    std::int64_t seconds;
    unsigned year, month, day, hour, minute, second;
};

// Known instants, before and after 1970, on leap days and at the ends of the range.
const calendar_case calendar_cases[] = {
    {0, 1970, 1, 1, 0, 0, 0},
    {-1, 1969, 12, 31, 23, 59, 59},
    {-31'536'000, 1969, 1, 1, 0, 0, 0},
    {951'782'400, 2000, 2, 29, 0, 0, 0},
    {1'623'233'894, 2021, 6, 9, 10, 18, 14},
    {4'102'444'800, 2100, 1, 1, 0, 0, 0},
    {4'107'456'000, 2100, 2, 28, 0, 0, 0},
    {4'107'542'400, 2100, 3, 1, 0, 0, 0},
    {-62'135'596'800, 1, 1, 1, 0, 0, 0},
    {-12'219'292'800, 1582, 10, 15, 0, 0, 0},
    {253'402'300'799, 9999, 12, 31, 23, 59, 59},
    {1'005'598'972'799, 33'836, 2, 29, 23, 59, 59},
    {2'005'949'145'599, 65'535, 12, 31, 23, 59, 59},
};

// The two directions are compared with the table separately, so matching errors in both cannot
// cancel out.
TEST(DateTimeTest, FieldsAndSecondsAgreeBothWays) {
    for (const auto& c : calendar_cases) {
        SCOPED_TRACE(std::to_string(c.seconds));
        // The casts lose nothing here: the largest year in the table, 65,535, is also the largest
        // a 16-bit field can hold.
        const date_time from_fields(
            static_cast<std::uint16_t>(c.year), static_cast<std::uint8_t>(c.month),
            static_cast<std::uint8_t>(c.day), static_cast<std::uint8_t>(c.hour),
            static_cast<std::uint8_t>(c.minute), static_cast<std::uint8_t>(c.second));
        EXPECT_EQ(from_fields.to_seconds(), c.seconds);

        const date_time from_seconds(c.seconds);
        EXPECT_EQ(from_seconds.year(), c.year);
        EXPECT_EQ(from_seconds.month(), c.month);
        EXPECT_EQ(from_seconds.day(), c.day);
        EXPECT_EQ(from_seconds.hour(), c.hour);
        EXPECT_EQ(from_seconds.minute(), c.minute);
        EXPECT_EQ(from_seconds.second(), c.second);
        EXPECT_EQ(from_seconds.leap_year(), date_time::is_leap_year(c.year));
        EXPECT_EQ(from_seconds.to_seconds(), c.seconds);
    }
}

TEST(DateTimeTest, EveryDayOfFourCenturiesRoundTrips) {
    // 1800-2200 crosses both kinds of century and the 1970 origin.
    const std::int64_t first = date_time(1800, 1, 1).to_seconds();
    const std::int64_t last = date_time(2200, 12, 31).to_seconds();
    int previous_day = 31;
    for (std::int64_t s = first; s <= last; s += 86'400) {
        const date_time d(s);
        // Rebuilding from the date alone gives midnight, which equals s because the sweep starts
        // at midnight and moves in whole days. The ASSERT forms end the test at the first bad day
        // instead of reporting every later one.
        ASSERT_EQ(date_time(d.year(), d.month(), d.day()).to_seconds(), s);
        ASSERT_TRUE(d.day() == previous_day + 1 || d.day() == 1) << s;
        previous_day = d.day();
    }
}

TEST(DateTimeTest, LeapYearRule) {
    EXPECT_TRUE(date_time::is_leap_year(2000));
    EXPECT_TRUE(date_time::is_leap_year(2024));
    // Divisible by 100 but not by 400, like 2100 below, so the century exception applies; 2000 is
    // divisible by 400 and stays a leap year.
    EXPECT_FALSE(date_time::is_leap_year(1900));
    EXPECT_FALSE(date_time::is_leap_year(2100));
    EXPECT_FALSE(date_time::is_leap_year(2023));
}

TEST(DateTimeTest, InvalidFieldsThrowInvalidDate) {
    struct fields {
        unsigned year, month, day, hour, minute, second;
        std::int32_t nanoseconds;
    };
    // Each row spoils a single field, so an accepted row points to the one check that let it
    // through.
    const fields invalid[] = {
        {0, 1, 1, 0, 0, 0, 0},
        {2021, 0, 1, 0, 0, 0, 0},
        {2021, 13, 1, 0, 0, 0, 0},
        {2021, 1, 0, 0, 0, 0, 0},
        {2021, 2, 29, 0, 0, 0, 0},
        {2100, 2, 29, 0, 0, 0, 0},
        {2021, 4, 31, 0, 0, 0, 0},
        {2021, 1, 1, 24, 0, 0, 0},
        {2021, 1, 1, 0, 60, 0, 0},
        {2021, 1, 1, 0, 0, 62, 0},
        {2021, 1, 1, 0, 0, 0, 1'000'000'000},
        {2021, 1, 1, 0, 0, 0, -1},
    };
    for (const auto& f : invalid) {
        // A try block instead of EXPECT_THROW, because the message is compared too. An exception
        // of another type is not caught here and fails the test.
        try {
            const date_time d(static_cast<std::uint16_t>(f.year),
                              static_cast<std::uint8_t>(f.month), static_cast<std::uint8_t>(f.day),
                              static_cast<std::uint8_t>(f.hour),
                              static_cast<std::uint8_t>(f.minute),
                              static_cast<std::uint8_t>(f.second), f.nanoseconds);
            ADD_FAILURE() << "accepted " << f.year << "-" << f.month << "-" << f.day << " "
                          << f.hour << ":" << f.minute << ":" << f.second;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid date");
        }
    }
    // Leap seconds and leap days are fine.
    EXPECT_NO_THROW(date_time(2016, 12, 31, 23, 59, 61, 999'999'999));
    EXPECT_NO_THROW(date_time(2000, 2, 29));
}

// The first two values lie one second outside the table's extremes, -62,135,596,800 and
// 2,005,949,145,599. The 64-bit limits must also end in the exception, not in an overflow that
// lands on a plausible year.
TEST(DateTimeTest, SecondsOutsideTheYearRangeThrow) {
    EXPECT_THROW(date_time(std::int64_t{-62'135'596'801}), std::invalid_argument);  // year 0
    EXPECT_THROW(date_time(std::int64_t{2'005'949'145'600}), std::invalid_argument);
    EXPECT_THROW(date_time(INT64_MAX), std::invalid_argument);
    EXPECT_THROW(date_time(INT64_MIN), std::invalid_argument);
}

TEST(DateTimeTest, ValidityChecksWithoutThrowing) {
    EXPECT_TRUE(date_time::is_valid_date(2000, 2, 29, true));
    // The last argument alone decides whether 29 February exists: 2000 is a leap year, yet false
    // refuses the day. A caller has to pass the flag that belongs to the year.
    EXPECT_FALSE(date_time::is_valid_date(2000, 2, 29, false));
    EXPECT_FALSE(date_time::is_valid_date(0, 1, 1, false));
    EXPECT_FALSE(date_time::is_valid_date(2021, 12, 32, false));
    EXPECT_TRUE(date_time::is_valid_time(23, 59, 61));
    EXPECT_FALSE(date_time::is_valid_time(23, 60, 0));
}

TEST(DateTimeTest, SettersStoreOnlyValidFieldsAndDropTheCache) {
    date_time d(2021, 6, 9, 10, 18, 14);
    // Asking for the seconds before any setter runs matters: a count remembered here would show up
    // as a stale result after the changes below.
    EXPECT_EQ(d.to_seconds(), 1'623'233'894);

    // A refused change must leave the whole value as it was, so both the seconds and the hour are
    // read again.
    EXPECT_FALSE(d.set_date(2021, 2, 29));
    EXPECT_EQ(d.to_seconds(), 1'623'233'894);
    EXPECT_FALSE(d.set_time(24, 0, 0));
    EXPECT_EQ(d.hour(), 10);

    EXPECT_TRUE(d.set_date(2020, 2, 29));
    EXPECT_TRUE(d.leap_year());
    // set_date keeps the time of day, hence 10:18:14 in the expected value.
    EXPECT_EQ(d.to_seconds(), date_time(2020, 2, 29, 10, 18, 14).to_seconds());
    EXPECT_TRUE(d.set_time(0, 0, 0));
    EXPECT_EQ(d.to_seconds(), 1'582'934'400);

    // A value built from seconds knows them; changing the year recomputes them.
    date_time from_count(std::int64_t{951'782'400});  // 2000-02-29
    // The stored year is still 2000, a leap year. The refusal shows that the day is checked
    // against the new year, 2001, not the current one.
    EXPECT_FALSE(from_count.set_date(2001, 2, 29));
    EXPECT_TRUE(from_count.set_date(2001, 3, 1));
    EXPECT_FALSE(from_count.leap_year());
    EXPECT_EQ(from_count.to_seconds(), 983'404'800);
}

TEST(DateTimeTest, BrokenDownFields) {
    const date_time d(2021, 6, 9, 10, 18, 14);
    const std::tm t = d.to_tm();
    // std::tm counts years from 1900 and months and days of the year from 0: 2021 gives 121, June
    // gives 5, and 9 June gives 151 + 8 = 159.
    EXPECT_EQ(t.tm_year, 121);
    EXPECT_EQ(t.tm_mon, 5);
    EXPECT_EQ(t.tm_mday, 9);
    EXPECT_EQ(t.tm_hour, 10);
    EXPECT_EQ(t.tm_min, 18);
    EXPECT_EQ(t.tm_sec, 14);
    EXPECT_EQ(t.tm_wday, 3);  // Wednesday
    EXPECT_EQ(t.tm_yday, 159);
    EXPECT_EQ(t.tm_isdst, 0);

    const date_time back(t);
    EXPECT_EQ(back.to_seconds(), d.to_seconds());
    EXPECT_EQ(back.nanoseconds(), 0);

    // One day before Thursday, 1 January 1970, so the weekday must come out right for a negative
    // day count as well.
    EXPECT_EQ(date_time(std::int64_t{-1}).to_tm().tm_wday, 3);  // 1969-12-31, a Wednesday
    EXPECT_EQ(date_time(2020, 12, 31).to_tm().tm_yday, 365);
}

TEST(DateTimeTest, BrokenDownFieldsOutOfRangeThrow) {
    // The tm is made afresh before each case, so only one field is out of range at a time.
    std::tm t = date_time(2021, 6, 9).to_tm();
    t.tm_mday = 256 + 9;  // would wrap to 9 in eight bits
    // The cast to void is needed: a bare date_time(t); would declare a new variable t instead of
    // converting the existing one.
    EXPECT_THROW((void)date_time(t), std::invalid_argument);
    t = date_time(2021, 6, 9).to_tm();
    t.tm_mon = -1;
    EXPECT_THROW((void)date_time(t), std::invalid_argument);
    t = date_time(2021, 6, 9).to_tm();
    t.tm_year = -1900;  // year 0
    EXPECT_THROW((void)date_time(t), std::invalid_argument);
    t = date_time(2021, 6, 9).to_tm();
    t.tm_hour = -1;
    EXPECT_THROW((void)date_time(t), std::invalid_argument);
}

TEST(DateTimeTest, ClockReadingsKeepTheirHundredNanoseconds) {
    const std::uint64_t file_time_1970 = 116'444'736'000'000'000;
    // The added count is 1,623,233,894 whole seconds of 10,000,000 units each, plus 1,234,567
    // units, which make 123,456,700 nanoseconds.
    const date_time d = date_time::from_file_time(file_time_1970 + 16'232'338'941'234'567);
    EXPECT_EQ(d.to_seconds(), 1'623'233'894);
    EXPECT_EQ(d.nanoseconds(), 123'456'700);

    // Before 1970 the remainder still counts forwards from the whole second below.
    const date_time before = date_time::from_file_time(file_time_1970 - 1);
    EXPECT_EQ(before.to_seconds(), -1);
    EXPECT_EQ(before.nanoseconds(), 999'999'900);
    // Exactly one second earlier leaves no remainder, so the result must be -1 and 0, without
    // stepping down a further second.
    const date_time whole_second = date_time::from_file_time(file_time_1970 - 10'000'000);
    EXPECT_EQ(whole_second.to_seconds(), -1);
    EXPECT_EQ(whole_second.nanoseconds(), 0);
    EXPECT_EQ(date_time::from_file_time(0).year(), 1601);
}

TEST(DateTimeTest, NowReadsThePlatformClock) {
    // Reading the clock on both sides lets the second change during the test; comparing with a
    // single reading could fail at that moment.
    const std::int64_t before = vesk::platform::now_seconds();
    const date_time now = date_time::now();
    const std::int64_t after = vesk::platform::now_seconds();
    EXPECT_GE(now.to_seconds(), before);
    EXPECT_LE(now.to_seconds(), after);
    EXPECT_GE(now.nanoseconds(), 0);
    EXPECT_LE(now.nanoseconds(), 999'999'999);
}

}  // namespace
