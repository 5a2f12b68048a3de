#include "vesk/http/proxy.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "vesk/http/detail/libcurl_url.hpp"
#include "vesk/http/detail/proxy_options.hpp"

#include "vesk/platform/environment.hpp"
#include "vesk/platform/system_proxy.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/text/letter_case.hpp"
#include "vesk/text/percent_coding.hpp"

namespace vesk::http {

namespace {

// The names libcurl itself reads for an https URL, in its order: the scheme's own variable
// before the one for every scheme, lower case before upper case.
constexpr std::array<const char*, 4> https_proxy_variables = {"https_proxy", "HTTPS_PROXY",
                                                              "all_proxy", "ALL_PROXY"};
constexpr std::array<const char*, 2> no_proxy_variables = {"no_proxy", "NO_PROXY"};

// The first of `names` that is set and not empty: its name and its value.
struct set_variable {
    const char* name;
    std::string value;
};

std::optional<set_variable> first_set(const auto& names, const variable_lookup& variable) {
    for (const char* name : names) {
        if (std::optional<std::string> value = variable(name); value && !value->empty()) {
            return set_variable{name, std::move(*value)};
        }
    }
    return std::nullopt;
}

// Whether the proxy URL names a user ("http://user:password@host:port"), read as libcurl reads it.
bool names_user(const std::string& proxy) {
    const std::optional<detail::written_url_parts> parts = detail::written_parts_of(proxy);
    return parts && !parts->user.empty();
}

// libcurl refuses a user name or password that decodes to a control byte, and then uses no
// proxy at all.
bool decodes_to_control_byte(const std::string& encoded) {
    const std::string decoded = vesk::percent_decode(encoded);
    return std::any_of(decoded.begin(), decoded.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The schemes libcurl speaks to a proxy.
constexpr std::array<std::string_view, 6> proxy_schemes = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};

// localhost and the names below it, 127.0.0.0/8 (also as an IPv4-mapped IPv6 address) and ::1,
// in the forms libcurl's URL parser writes them (numbers normalised, no brackets).
bool is_loopback(std::string host) {
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host == "localhost" || host.ends_with(".localhost") || host == "::1") {
        return true;
    }
    constexpr std::string_view mapped = "::ffff:";
    const std::string_view v4 =
        host.starts_with(mapped) ? std::string_view(host).substr(mapped.size()) : host;
    return v4.starts_with("127.") && std::all_of(v4.begin(), v4.end(), [](char c) {
               return vesk::is_ascii_digit(c) || c == '.';
           });
}

// A no_proxy entry in the forms libcurl matches (names with or without a leading dot, addresses,
// networks, "*"): brackets and a "*." prefix taken off, an entry for another port than the URL's
// dropped (empty).
std::string libcurl_entry(std::string_view entry, const std::string& port) {
    std::string_view host = entry;
    std::string_view suffix;  // a network's "/bits"
    std::string_view entry_port;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return std::string(entry);
        }
        std::string_view rest = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (rest.starts_with(':')) {
            entry_port = rest.substr(1);
        } else {
            suffix = rest;
        }
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos &&
               host.find(':', colon + 1) == std::string_view::npos) {
        // One colon: "host:port". An IPv6 address without brackets has at least two.
        entry_port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (!entry_port.empty() && entry_port != port) {
        return {};
    }
    if (host.starts_with("*.")) {
        host.remove_prefix(1);
    }
    return std::string(host) + std::string(suffix);
}

// The environment's no_proxy list with every entry in libcurl's forms, for a URL of `port`.
std::string libcurl_no_proxy(const std::string& list, const std::string& port) {
    constexpr std::string_view separators = ", \t";
    std::string out;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(separators, start);
        end = end == std::string::npos ? list.size() : end;
        if (end > start) {
            const std::string entry =
                libcurl_entry(std::string_view(list).substr(start, end - start), port);
            if (!entry.empty()) {
                out += (out.empty() ? "" : ",") + entry;
            }
        }
        start = end + 1;
    }
    return out;
}

// The schemes a proxy's 407 is answered with, the strongest it offers first (libcurl's choice).
constexpr unsigned long proxy_schemes_with_credentials =
    CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;
// Without credentials only the user's own logon can answer, which never goes out in the clear.
constexpr unsigned long proxy_schemes_by_logon = CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;

bool has_own_logon() {
    const curl_version_info_data* const info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_SSPI) != 0;
}

}  // namespace

proxy_choice choose_proxy(const std::string& url, const variable_lookup& variable,
                          const system_proxy_lookup& system) {
    // The scheme as libcurl reads it, which decides what libcurl speaks.
    const std::optional<std::string> origin = detail::origin_of(url);
    const std::optional<detail::url_authority> authority = detail::authority_of(url);
    if (!origin || !origin->starts_with("https://") || !authority || is_loopback(authority->host)) {
        return {};
    }
    proxy_choice choice;
    if (std::optional<set_variable> listed = first_set(no_proxy_variables, variable)) {
        choice.no_proxy = libcurl_no_proxy(listed->value, authority->port);
    }
    if (std::optional<set_variable> named = first_set(https_proxy_variables, variable)) {
        choice.proxy = std::move(named->value);
        choice.source = named->name;
    } else {
        choice.proxy = system(url).value_or("");
    }
    choice.problem = problem_of(choice.proxy);
    return choice;
}

// The checks follow libcurl's own reading, so that what it would misread or drop is refused
// before it can be.
proxy_problem problem_of(const std::string& proxy) {
    if (proxy.empty()) {
        return proxy_problem::none;
    }
    // The authority: after the scheme, up to the path, query or fragment.
    const std::size_t mark = proxy.find("://");
    std::string_view authority(proxy);
    authority.remove_prefix(mark == std::string::npos ? 0 : mark + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::count(authority.begin(), authority.end(), '@') > 1) {
        return proxy_problem::raw_at_sign;
    }
    const std::optional<detail::written_url_parts> parts = detail::written_parts_of(proxy);
    if (!parts) {
        // "http://:3128" fails as a URL without a host.
        return authority.find_first_not_of(":0123456789") == std::string_view::npos
                   ? proxy_problem::no_host
                   : proxy_problem::unreadable;
    }
    const std::string scheme = vesk::to_lower(parts->scheme);
    if (std::find(proxy_schemes.begin(), proxy_schemes.end(), scheme) == proxy_schemes.end()) {
        return proxy_problem::unsupported_scheme;
    }
    if (parts->host.empty()) {
        return proxy_problem::no_host;
    }
    if (decodes_to_control_byte(parts->user)) {
        return proxy_problem::control_byte_in_user;
    }
    if (decodes_to_control_byte(parts->password)) {
        return proxy_problem::control_byte_in_password;
    }
    return proxy_problem::none;
}

proxy_choice choose_proxy(const std::string& url) {
    return choose_proxy(
        url, [](const char* name) { return vesk::platform::environment_variable(name); },
        [](const std::string& target) { return vesk::platform::system_proxy(target); });
}

namespace detail {

void set_proxy_options(void* handle, const proxy_choice& choice) {
    CURL* const h = static_cast<CURL*>(handle);
    // An empty proxy text is a direct connection whatever the environment says; an empty list
    // keeps libcurl from reading no_proxy on its own.
    curl_easy_setopt(h, CURLOPT_PROXY, choice.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, choice.no_proxy.c_str());
    if (choice.proxy.empty()) {
        return;
    }
    if (names_user(choice.proxy)) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, proxy_schemes_with_credentials);
    } else if (has_own_logon()) {
        // An empty user name stands for the logged-on user.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, proxy_schemes_by_logon);
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, "");
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, "");
    }
}

}  // namespace detail

}  // namespace vesk::http
