/*
 * Runs format_date over fixed dates and compares the whole result, so padding and text that passes
 * through unchanged count as much as the digits.
 */
#include "vesk/date/date_format.hpp"

#include <gtest/gtest.h>

namespace {

using vesk::date_time;
using vesk::format_date;

TEST(DateFormatTest, LettersAndComposites) {
    const date_time d(2021, 6, 9, 10, 18, 14);
    const date_time evening(1999, 12, 31, 23, 5, 7);
    const date_time midnight(2000, 1, 2, 0, 0, 0);
    struct format_case {
        // A reference is enough even for dates built inside the table, since brace initialisation
        // keeps those temporaries alive as long as the array.
        const date_time& value;
        const char* pattern;
        const char* text;
    };
    // For %j, 9 June 2021 is day 151 + 9 = 160; %e pads with a space, not a zero.
    const format_case cases[] = {
        {d, "%c", "Wed Jun 09 10:18:14 2021"},
        {d, "%a %A %b %B %h", "Wed Wednesday Jun June Jun"},
        {d, "%D|%x", "06/09/21|06/09/21"},
        {d, "%F", "2021-06-09"},
        {d, "%R|%T|%X", "10:18|10:18:14|10:18:14"},
        {d, "%r", "10:18:14 AM"},
        {evening, "%r", "11:05:07 PM"},
        {midnight, "%I %p", "12 AM"},
        {date_time(2000, 1, 2, 12, 0, 0), "%I %p", "12 PM"},
        {d, "%Y %y %C %j %e %u %w", "2021 21 20 160  9 3 3"},
        {midnight, "%a %u %w %j", "Sun 7 0 002"},
        {date_time(5, 3, 1), "%Y-%m-%d", "0005-03-01"},
        {d, "%z %Z", "+0000 GMT"},
        {d, "100%% %q %", "100% %q %"},
        {d, "%t%n", "\t\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_date(c.value, c.pattern), c.text) << c.pattern;
    }
}

}  // namespace
