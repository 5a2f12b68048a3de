#pragma once
// The system clock in the two forms the library uses: whole seconds since 1970-01-01 UTC, and
// 100-nanosecond intervals since 1601-01-01 UTC (the Windows file-time scale).
#include <cstdint>

#include "vesk/export.hpp"

namespace vesk::platform {

// Whole seconds since 1970-01-01 00:00:00 UTC.
[[nodiscard]] VESK_API std::int64_t now_seconds();
// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
[[nodiscard]] VESK_API std::uint64_t system_time_100ns();

}  // namespace vesk::platform
