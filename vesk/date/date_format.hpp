#pragma once
// Text output of a date_time with the conversion letters of C strftime. The value is UTC, so the
// zone is always written "GMT" (%Z) or "+0000" (%z); names are English whatever the locale.
#include <string>
#include <string_view>

#include "vesk/date/date_time.hpp"
#include "vesk/export.hpp"

namespace vesk {

// Letters: a A b B c C d D e F h H I j m M n p r R S t T u w x X y Y z Z %. An unknown letter is
// written with its "%" unchanged, as is a "%" at the very end.
[[nodiscard]] VESK_API std::string format_date(const date_time& value, std::string_view pattern);

}  // namespace vesk
