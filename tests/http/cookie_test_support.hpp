#pragma once
// Shared by the cookie tests: a fixed clock, a readable description of a cookie for
// comparisons in failure messages, and a way to list a jar's live cookies in order.
#include <cstdint>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vesk/http/cookie.hpp"
#include "vesk/http/cookie_jar.hpp"

namespace cookie_test {

// 2023-11-14 22:13:20 UTC.
inline constexpr std::int64_t fixed_now = 1'700'000'000;

inline vesk::http::cookie_jar fixed_jar() {
    return vesk::http::cookie_jar([] { return fixed_now; });
}

inline const char* kind_name(vesk::http::cookie_kind kind) {
    switch (kind) {
        case vesk::http::cookie_kind::netscape:
            return "netscape";
        case vesk::http::cookie_kind::rfc2109:
            return "rfc2109";
        case vesk::http::cookie_kind::rfc2965:
            return "rfc2965";
    }
    return "?";
}

// "name=value kind domain path expires [secure] [httponly] [ports]"
inline std::string describe(const vesk::http::cookie& c) {
    std::ostringstream out;
    out << c.name() << '=' << c.value() << ' ' << kind_name(c.kind()) << ' ' << c.domain() << ' '
        << c.path() << ' ' << c.expires();
    if (c.secure()) {
        out << " secure";
    }
    if (!c.scriptable()) {
        out << " httponly";
    }
    for (const auto port : c.ports()) {
        out << " :" << port;
    }
    return out.str();
}

inline std::vector<std::string> contents(vesk::http::cookie_jar& jar) {
    std::vector<std::string> out;
    for (const auto& c : jar) {
        out.push_back(describe(c));
    }
    return out;
}

inline vesk::http::cookie make_cookie(const char* name, const char* value, const char* domain,
                                      const char* path, std::int64_t expires = 0) {
    vesk::http::cookie c;
    c.set_kind(vesk::http::cookie_kind::netscape);
    c.set_name(vesk::to_istring(name));
    c.set_raw_value(value);
    c.set_domain(vesk::to_istring(domain));
    c.set_raw_path(path);
    c.set_expires(expires);
    c.set_secure(false);
    c.set_scriptable(true);
    return c;
}

}  // namespace cookie_test
