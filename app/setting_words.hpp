#pragma once
// The words of credentials.txt's third and fourth lines. Each word is compared whole, ignoring
// ASCII letter case; anything else, the empty word included, chooses the default.
#include <string_view>

#include "vesk/http/ip_version.hpp"

namespace reelpost {

// "ipv4", "v4", "4" choose IPv4; "ipv6", "v6", "6" IPv6; anything else either family.
[[nodiscard]] vesk::http::ip_version parse_ip_version(std::string_view word);

// "debug", "true", "d", "on", "enable" and "enabled" switch the protocol trace on.
[[nodiscard]] bool parse_debug_flag(std::string_view word);

}  // namespace reelpost
