#pragma once
// Which proxy a request goes through. Plain http never goes through one: its credentials and
// bodies travel in the clear, and the only plain-http server a caller may use is this computer.
// An https request goes through the proxy that the environment names (https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY: the first that is set and not empty), else the one the user's system
// settings name for its URL (vesk::platform::system_proxy: none on POSIX). The hosts that
// no_proxy (or NO_PROXY) lists are reached directly either way. A proxy URL may carry the
// credentials for the proxy ("http://user:password@host:port"); TLS runs end to end through the
// tunnel, so the proxy never decides whom the session trusts.
#include <functional>
#include <optional>
#include <string>

#include "vesk/export.hpp"

namespace vesk::http {

struct proxy_choice {
    // The proxy as libcurl reads it ("host:port" or a URL); empty: a direct connection.
    std::string proxy;
    // Host names reached directly whatever `proxy` says, as libcurl reads a no_proxy list.
    std::string no_proxy;
};

// The value of an environment variable; nothing when it is not set.
using variable_lookup = std::function<std::optional<std::string>(const char* name)>;
// The system's proxy for a URL; nothing for a direct connection.
using system_proxy_lookup = std::function<std::optional<std::string>(const std::string& url)>;

// The choice for `url` from the given environment and system settings. A URL libcurl cannot
// read, or one of a scheme other than https, is reached directly.
[[nodiscard]] VESK_API proxy_choice choose_proxy(const std::string& url,
                                                 const variable_lookup& variable,
                                                 const system_proxy_lookup& system);

// The choice from the process's environment and the user's system settings.
[[nodiscard]] VESK_API proxy_choice choose_proxy(const std::string& url);

}  // namespace vesk::http
