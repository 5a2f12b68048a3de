#pragma once
// The program's version, the build's project version: the banner and the user agent show it.
#include <string_view>

namespace reelpost {

[[nodiscard]] std::string_view program_version();

}  // namespace reelpost
