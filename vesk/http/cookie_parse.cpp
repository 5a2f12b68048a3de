// cookie_jar::set_cookie: one Set-Cookie or Set-Cookie2 line to cookies in the jar.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "vesk/date/cookie_date.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/http/cookie_public_suffix.hpp"
#include "vesk/http/cookie_split.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/text/letter_case.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/string_helpers.hpp"
#include "vesk/text/trim.hpp"
#include "vesk/text/utf8.hpp"

namespace vesk::http {
namespace {

// Sorted in case-insensitive order, for bisection.
const std::array<istring, 11> attribute_names{
    "Comment", "CommentURL", "Discard", "Domain", "Expires", "HttpOnly",
    "Max-Age", "Path",       "Port",    "Secure", "Version",
};

bool is_attribute(const istring& name) {
    return std::binary_search(attribute_names.begin(), attribute_names.end(), name);
}

using attribute_map = std::map<istring, std::string>;

// Characters at which a Port list is cut (no quote handling).
constexpr std::string_view port_separators = ",; :.-_+\t#";

void skip_white_space(std::string_view& text) {
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
}

std::string trimmed(std::string_view text) {
    std::string out(text);
    return trim(out);
}

// The line's attributes and cookie pairs; a later occurrence of a name replaces the earlier.
attribute_map read_attributes(std::string_view rest) {
    attribute_map map;
    for (const std::string_view raw : split_quoted(rest, ";")) {
        const std::string piece = trimmed(raw);
        const std::size_t equals = piece.find('=');
        if (equals != std::string::npos) {
            const istring name = to_istring(trimmed(std::string_view(piece).substr(0, equals)));
            std::string value = trimmed(std::string_view(piece).substr(equals + 1));
            // Quoted attribute values lose their quotes; cookie values keep them for now.
            if (is_attribute(name) && value.size() >= 2 && value.front() == '"' &&
                value.back() == '"') {
                value = trimmed(std::string_view(value).substr(1, value.size() - 2));
            }
            map[name] = value;
        } else if (piece.size() >= 8 &&
                   equals_nocase(std::string_view(piece).substr(0, 8), "expires ")) {
            // "expires" without its "=".
            std::string date = piece.substr(8);
            map["expires"] = trim_left(date);
        } else {
            // A flag: Secure, HttpOnly, Discard.
            map[to_istring(piece)] = std::string();
        }
    }
    return map;
}

const std::string* lookup(const attribute_map& map, const char* name) {
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

std::size_t count_dots(const istring& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
}

istring template_domain(const attribute_map& map, const url& request_url, cookie_kind kind) {
    const std::string* given = lookup(map, "Domain");
    if (given == nullptr || given->empty() || !is_utf8(*given)) {
        return request_url.effective_host();
    }
    istring d = to_istring(*given);
    const bool local_name = d == ".localhost" || d == "localhost" || d == ".local" || d == "local";
    if (!local_name && d.find('.', 1) == istring::npos) {
        d += ".local";
    }
    if (!starts_with(d, '.')) {
        // Netscape cookies naming a host with two or more dots stay exact.
        if (kind != cookie_kind::netscape || count_dots(d) < 2) {
            d.insert(d.begin(), '.');
        }
    }
    return d;
}

void set_template_path(cookie& c, const attribute_map& map, const url& request_url) {
    const std::string* given = lookup(map, "Path");
    if (given != nullptr && !given->empty() && is_utf8(*given)) {
        c.set_path(*given);
        return;
    }
    // The request path always begins with "/".
    const std::string path = request_url.path(true);
    const std::size_t last_slash = path.rfind('/');
    switch (c.kind()) {
        case cookie_kind::netscape:
            c.set_raw_path(path);
            break;
        case cookie_kind::rfc2109:
            c.set_raw_path(path.substr(0, last_slash));
            break;
        case cookie_kind::rfc2965:
            c.set_raw_path(path.substr(0, last_slash + 1));
            break;
    }
}

cookie::port_set template_ports(const attribute_map& map) {
    cookie::port_set ports;
    const std::string* given = lookup(map, "Port");
    if (given == nullptr) {
        return ports;
    }
    std::size_t pos = 0;
    while (pos < given->size()) {
        const std::size_t start = given->find_first_not_of(port_separators, pos);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = given->find_first_of(port_separators, start);
        if (end == std::string::npos) {
            end = given->size();
        }
        const auto port =
            parse_integer<std::uint16_t>(std::string_view(*given).substr(start, end - start));
        if (port != 0) {
            ports.insert(port);
        }
        pos = end;
    }
    return ports;
}

// now + seconds; a lifetime beyond the counter's range lasts as long as the counter does.
std::int64_t expiry_after(std::int64_t now, std::uint64_t seconds) {
    constexpr auto latest = std::numeric_limits<std::int64_t>::max();
    // latest - now, computed without overflow for a negative now too.
    const std::uint64_t room =
        now >= 0 ? static_cast<std::uint64_t>(latest - now)
                 : static_cast<std::uint64_t>(latest) + static_cast<std::uint64_t>(-(now + 1)) + 1;
    if (seconds > room) {
        return latest;
    }
    // The sum fits, so the modular addition gives it exactly.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(now) + seconds);
}

std::int64_t template_expiry(const attribute_map& map, std::int64_t now) {
    if (lookup(map, "Discard") != nullptr) {
        return 0;
    }
    if (const std::string* max_age = lookup(map, "Max-Age");
        max_age != nullptr && !max_age->empty()) {
        const auto seconds = parse_integer<std::uint64_t>(*max_age);
        if (seconds == 0) {
            return 0;
        }
        return expiry_after(now, seconds);
    }
    if (const std::string* expires = lookup(map, "Expires");
        expires != nullptr && !expires->empty()) {
        return parse_cookie_date(*expires);
    }
    return 0;
}

// A domain that is a public suffix may not be shared by its subdomains: the cookie stays only
// when it is for that very host, as a host-only cookie. False: refuse it.
bool apply_public_suffix_rule(cookie& c, const url& request_url) {
    const istring domain = c.domain();
    const std::string_view bare = starts_with(domain, '.')
                                      ? std::string_view(domain.data() + 1, domain.size() - 1)
                                      : std::string_view(domain.data(), domain.size());
    if (!is_public_suffix(bare)) {
        return true;
    }
    const istring host = request_url.effective_host();
    if (!equals_nocase(bare, host)) {
        return false;
    }
    c.set_domain(host);
    return true;
}

}  // namespace

void cookie_jar::set_cookie(const url& request_url, const istring& line) {
    // Steps 1-3: the field name, an optional "2", white space and the colon.
    if (!starts_with(line, "Set-Cookie")) {
        return;
    }
    std::string_view rest(line.data() + 10, line.size() - 10);
    cookie_kind kind = cookie_kind::netscape;
    bool set_cookie2 = false;
    if (!rest.empty() && rest.front() == '2') {
        set_cookie2 = true;
        rest.remove_prefix(1);
    }
    skip_white_space(rest);
    if (rest.empty() || rest.front() != ':') {
        return;
    }
    rest.remove_prefix(1);
    // Before splitting: a quoted section right after the colon is then skipped like any other
    // at the start of a piece.
    skip_white_space(rest);

    // Step 4.
    const attribute_map map = read_attributes(rest);

    // Step 5: the template shared by every cookie of the line.
    const std::int64_t time = now();
    if (set_cookie2) {
        kind = cookie_kind::rfc2965;
    } else if (lookup(map, "Version") != nullptr) {
        kind = cookie_kind::rfc2109;
    }
    cookie model;
    model.set_kind(kind);
    model.set_domain(template_domain(map, request_url, kind));
    set_template_path(model, map, request_url);
    model.set_ports(template_ports(map));
    model.set_expires(template_expiry(map, time));
    model.set_secure(lookup(map, "Secure") != nullptr);
    model.set_scriptable(lookup(map, "HttpOnly") == nullptr);
    if (const std::string* comment = lookup(map, "Comment")) {
        model.set_comment(*comment);
    }
    if (const std::string* comment_url = lookup(map, "CommentURL")) {
        model.set_comment_url(url(*comment_url));
    }

    // Step 6: the whole line is refused unless the template applies to the request.
    if (!apply_public_suffix_rule(model, request_url) || !model.matches(request_url, time)) {
        return;
    }

    // Step 7: one cookie per non-attribute name, in key order; "," separates further pairs.
    for (const auto& [key, value] : map) {
        if (is_attribute(key)) {
            continue;
        }
        cookie c = model;
        c.set_name(key);
        const auto pieces = split_quoted(value, ",");
        if (pieces.size() < 2) {
            c.set_value(value);
            store(c);
            continue;
        }
        c.set_value(std::string(pieces.front()));
        store(c);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string_view piece = pieces[i];
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                c.set_name(to_istring(trimmed(piece)));
                c.set_raw_value(std::string());
            } else {
                c.set_name(to_istring(trimmed(piece.substr(0, equals))));
                c.set_value(trimmed(piece.substr(equals + 1)));
            }
            store(c);
        }
    }
}

}  // namespace vesk::http
