#pragma once
// The words of credentials.txt's third and fourth lines. Each word is compared whole, ignoring
// ASCII letter case; anything else, the empty word included, chooses the default.
#include <string_view>

namespace reelpost {

// "debug", "true", "d", "on", "enable" and "enabled" switch the protocol trace on.
[[nodiscard]] bool parse_debug_flag(std::string_view word);

}  // namespace reelpost
