#pragma once
// Permission check for files that hold secrets. POSIX meaning; Windows always answers false.
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// True when group or others may read or write the file; false also when it cannot be examined.
[[nodiscard]] VESK_API bool readable_by_others(const std::string& path);

}  // namespace vesk::platform
