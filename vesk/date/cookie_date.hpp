#pragma once
// The tolerant parser of cookie Expires texts. It finds a time, a month word and numbers in any
// order and never throws: a text that yields no valid date gives 0.
#include <cstdint>
#include <string_view>

namespace vesk::http {

// Seconds since 1970-01-01 00:00:00 UTC, the date taken as UTC whatever zone the text names;
// 0 when the text holds no usable date.
[[nodiscard]] std::int64_t parse_cookie_date(std::string_view text);

}  // namespace vesk::http
