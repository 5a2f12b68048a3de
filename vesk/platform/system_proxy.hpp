#pragma once
// The proxy that the user's own system settings name for a URL. On Windows these are WinHTTP's
// per-user settings (the Internet Options of the user): an automatic configuration script when
// one is configured, else a fixed proxy with its bypass list. Automatic discovery (WPAD) alone is
// never used: any computer on the local network could answer it. POSIX systems have no such
// settings: there the answer is always none.
#include <optional>
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// "host:port" (or a proxy URL) for `url`, an absolute http or https URL; std::nullopt for a
// direct connection, and when the settings cannot be read.
[[nodiscard]] VESK_API std::optional<std::string> system_proxy(const std::string& url);

}  // namespace vesk::platform
