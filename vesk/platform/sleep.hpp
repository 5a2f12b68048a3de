#pragma once
// A blocking wait of the calling thread, for the retry loops.
#include <cstdint>

#include "vesk/export.hpp"

namespace vesk::platform {

// Waits at least `milliseconds`; a wait interrupted by a signal is resumed.
VESK_API void sleep_ms(std::uint64_t milliseconds);

}  // namespace vesk::platform
