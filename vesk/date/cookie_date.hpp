#pragma once
// The tolerant parser of cookie Expires texts. It never throws: a text that yields no valid date
// gives 0 (as does, indistinguishably, 1970-01-01 00:00:00 itself).
//
// How a text is read, whatever order its parts come in:
// - Tokens are the longest runs of characters other than TAB, space and the ASCII punctuation
//   except ':'. So "10:18:14" is one token; other control bytes and bytes of 0x80 and above are
//   token characters.
// - A token of exactly eight characters shaped dd:dd:dd is a time; the first one with hour <= 23,
//   minute <= 59 and second <= 61 is used, the others are dropped and are never numbers or words.
//   A token of digits alone is a number (beyond 4294967295 it saturates there). Anything else is
//   a word: the first word whose first three characters name a month ("Jan" to "Dec", any case,
//   so full names too) gives the month; every other word, zone names included, is ignored, and no
//   zone offset is ever applied.
// - A text without a valid time holds no date.
// - The year is the first number above 1899.
// - The day, and the month when no word named it:
//     month word and year: the day is the first number in 1..31;
//     month word only: two numbers or more; the day is the first in 1..31, the year the first
//       number left once the day is taken;
//     year only: two numbers or more left; day and month by pairing;
//     neither: three numbers or more; day and month by pairing, the year the first number left.
//   Pairing: D is the first number in 1..31, M the first in 1..12 after D. With no M, or with
//   other numbers between a D that could be a month and M, D is the month and the day is the
//   first number in 1..31 after D ("06/19/2021" is 19 June); otherwise D is the day and M the
//   month ("09/06/2021" is 9 June).
// - The year must be at most 2999 and the day not 0. Years 0 to 68 become 2000 to 2068, 69 to 99
//   become 1969 to 1999.
// - The calendar decides whether the date exists: 31 February or 29 February 2100 give 0.
#include <cstdint>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk::http {

// Seconds since 1970-01-01 00:00:00 UTC, the date taken as UTC whatever zone the text names;
// 0 when the text holds no usable date.
[[nodiscard]] VESK_API std::int64_t parse_cookie_date(std::string_view text);

}  // namespace vesk::http
