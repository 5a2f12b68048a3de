#pragma once
// The proxy that the user's own system settings name for a URL. On Windows these are WinHTTP's
// per-user settings (the Internet Options of the user): an automatic configuration script when
// one is configured, else a fixed proxy with its bypass list. Automatic discovery (WPAD) alone is
// never used: any computer on the local network could answer it. POSIX systems have no such
// settings: there the answer is always none.
//
// The script is fetched and run by a worker thread that the caller waits for script_deadline as
// a whole at most (an interrupt ends the wait at once); then the fixed settings answer. A worker
// still running is not waited for again: a later call takes its answer once it has one. A
// script's answer is kept for the URL; a script that could not be had or run is asked again on
// the next call (a VPN that was not up yet).
#include <chrono>
#include <optional>
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// "host:port" (or a proxy URL) for `url`, an absolute http or https URL; std::nullopt for a
// direct connection, and when the settings cannot be read.
[[nodiscard]] VESK_API std::optional<std::string> system_proxy(const std::string& url);

// The script's answer is waited for ten seconds at most, then the fixed settings apply.
inline constexpr std::chrono::milliseconds script_deadline{10000};

// As above, with the script waited for `deadline` at most.
[[nodiscard]] VESK_API std::optional<std::string> system_proxy(const std::string& url,
                                                               std::chrono::milliseconds deadline);

}  // namespace vesk::platform
