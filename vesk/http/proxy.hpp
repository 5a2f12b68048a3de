#pragma once
// Which proxy a request goes through. Plain http never goes through one: its credentials and
// bodies travel in the clear, and the only plain-http server a caller may use is this computer.
// An https request goes through the proxy that the environment names (https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY: the first that is set and not empty), else the one the user's system
// settings name for its URL (vesk::platform::system_proxy: none on POSIX). The hosts that
// no_proxy (or NO_PROXY) lists are reached directly either way, and so is this computer
// (localhost, 127.0.0.0/8, ::1), which no proxy can reach for the caller. A proxy URL may carry
// the credentials for the proxy ("http://user:password@host:port"); TLS runs end to end through
// the tunnel, so the proxy never decides whom the session trusts. A proxy setting that cannot be
// used as written is reported, never gone around: the caller named a proxy because the direct
// way is not the one to take.
#include <functional>
#include <optional>
#include <string>

#include "vesk/export.hpp"

namespace vesk::http {

// What makes a proxy setting unusable as written.
enum class proxy_problem {
    none,
    // libcurl cannot read it as a URL (a '/', '?' or '#' of a password left raw ends the host).
    unreadable,
    // The user name or the password holds a control byte (%00, %0D, %0A, ...): libcurl would
    // drop the whole setting, and no header line can carry one.
    control_byte_in_user,
    control_byte_in_password,
    // An '@' of the user name or the password left raw: the host would be read from the rest.
    raw_at_sign,
    // A scheme libcurl speaks to no proxy (http, https, socks4, socks4a, socks5, socks5h do).
    unsupported_scheme,
    // No host at all ("http://:3128").
    no_host,
};

// The proxy settings for one request, as libcurl takes them.
struct proxy_choice {
    // The proxy as libcurl reads it ("host:port" or a URL); empty: a direct connection.
    std::string proxy;
    // Host names reached directly whatever `proxy` says, as libcurl reads a no_proxy list: the
    // list of the environment with its entries in libcurl's forms (see choose_proxy).
    std::string no_proxy;
    // Where `proxy` was named: the environment variable's name, or empty for the system's
    // settings.
    std::string source;
    // Why `proxy` cannot be used; the session sends nothing while there is a problem.
    proxy_problem problem = proxy_problem::none;
};

// The value of an environment variable; nothing when it is not set.
using variable_lookup = std::function<std::optional<std::string>(const char* name)>;
// The system's proxy for a URL; nothing for a direct connection.
using system_proxy_lookup = std::function<std::optional<std::string>(const std::string& url)>;

// The choice for `url` from the given environment and system settings. A URL libcurl cannot
// read, one of a scheme other than https, and one of this computer are reached directly. A
// no_proxy entry may be a name ("example.net", ".example.net" and "*.example.net" all take the
// name and every name below it), an address ("[::1]" or "::1"), a network ("10.0.0.0/8"), "*"
// for every host, and any of these but "*" and a network with ":port" after it, which then takes
// only URLs of that port.
[[nodiscard]] VESK_API proxy_choice choose_proxy(const std::string& url,
                                                 const variable_lookup& variable,
                                                 const system_proxy_lookup& system);

// The choice from the process's environment and the user's system settings.
[[nodiscard]] VESK_API proxy_choice choose_proxy(const std::string& url);

// Why the proxy text (as CURLOPT_PROXY takes it) cannot be used; proxy_problem::none when it can.
[[nodiscard]] VESK_API proxy_problem problem_of(const std::string& proxy);

}  // namespace vesk::http
