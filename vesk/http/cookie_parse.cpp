// cookie_jar::set_cookie: one Set-Cookie or Set-Cookie2 line to cookies in the jar. Nothing in a
// line is an error; what cannot be used is dropped.
//
// - The line must begin with "Set-Cookie" in any case, then an optional "2" (an RFC 2965 line),
//   white space and ':'; any other line is ignored.
// - The rest is split at ';' outside double quotes (split_quoted). Each trimmed piece is
//   name=value (both trimmed; an attribute's value loses its surrounding double quotes), or
//   "expires <date>" without the '=', or a flag such as Secure. Names ignore case, and a later
//   occurrence of a name replaces the earlier one. The eleven attribute names are Comment,
//   CommentURL, Discard, Domain, Expires, HttpOnly, Max-Age, Path, Port, Secure and Version;
//   every other name is a cookie.
// - One template carries the attributes for every cookie of the line:
//     kind: rfc2965 for Set-Cookie2, else rfc2109 with a Version attribute, else netscape;
//     domain: a non-empty UTF-8 Domain value, made a ".domain" (see template_domain), else the
//       request's effective host;
//     path: a non-empty UTF-8 Path value (decoded, dot segments removed), else taken from the
//       request path by kind (netscape whole, rfc2109 before its last '/', rfc2965 through it);
//     ports: the non-zero numbers of a Port list, cut at any of ",; :.-_+	#";
//     expiry: none with Discard; else a non-zero Max-Age counts from now; else Expires read by
//       parse_cookie_date; else a session cookie;
//     Secure, HttpOnly (not scriptable), Comment and CommentURL as given.
// - A domain that is a public suffix stays only as a host-only cookie of that very host. The
//   template must then match the request URL (domain, path, port, scheme, not expired), or the
//   whole line is refused: it neither stores nor removes anything.
// - Every cookie name, in case-insensitive key order, gives a cookie; its value is split at ','
//   outside quotes, and each piece after the first is a further name=value pair (or a bare
//   name with an empty value) with the same attributes. Each is handed to store() in turn.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "vesk/date/cookie_date.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/http/detail/cookie_public_suffix.hpp"
#include "vesk/http/detail/cookie_split.hpp"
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
    for (const std::string_view raw : detail::split_quoted(rest, ";")) {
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

// A usable Domain value (non-empty, UTF-8) as a domain: a single-label name other than the local
// ones gets ".local" (so "com" cannot cover every .com host), and a leading '.' admits
// subdomains (a Netscape cookie naming a host with two dots or more stays exact). Without one,
// the request's effective host, exact.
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
    if (!detail::is_public_suffix(bare)) {
        return true;
    }
    const istring host = request_url.effective_host();
    if (!equals_nocase(bare, host)) {
        return false;
    }
    c.set_domain(host);
    return true;
}

// The text after "Set-Cookie:" or "Set-Cookie2:" (white space allowed before the colon, and
// skipped after it), or nullopt for any other line. `set_cookie2` tells which field it was.
std::optional<std::string_view> field_value(const istring& line, bool& set_cookie2) {
    if (!starts_with(line, "Set-Cookie")) {
        return std::nullopt;
    }
    std::string_view rest(line.data() + 10, line.size() - 10);
    set_cookie2 = !rest.empty() && rest.front() == '2';
    if (set_cookie2) {
        rest.remove_prefix(1);
    }
    skip_white_space(rest);
    if (rest.empty() || rest.front() != ':') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    // Before splitting: a quoted section right after the colon is then skipped like any other
    // at the start of a piece.
    skip_white_space(rest);
    return rest;
}

// The cookie every name of the line starts from: all attributes set, no name or value yet.
cookie template_cookie(const attribute_map& map, const url& request_url, bool set_cookie2,
                       std::int64_t now) {
    // A Version attribute marks an RFC 2109 cookie whatever its value.
    cookie_kind kind = cookie_kind::netscape;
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
    model.set_expires(template_expiry(map, now));
    model.set_secure(lookup(map, "Secure") != nullptr);
    model.set_scriptable(lookup(map, "HttpOnly") == nullptr);
    if (const std::string* comment = lookup(map, "Comment")) {
        model.set_comment(*comment);
    }
    if (const std::string* comment_url = lookup(map, "CommentURL")) {
        model.set_comment_url(url(*comment_url));
    }
    return model;
}

// One cookie per non-attribute name, in key order; "," outside quotes separates further pairs
// that share the line's attributes.
void store_cookies(cookie_jar& jar, const cookie& model, const attribute_map& map) {
    for (const auto& [key, value] : map) {
        if (is_attribute(key)) {
            continue;
        }
        cookie c = model;
        c.set_name(key);
        const auto pieces = detail::split_quoted(value, ",");
        if (pieces.size() < 2) {
            c.set_value(value);
            jar.store(c);
            continue;
        }
        c.set_value(std::string(pieces.front()));
        jar.store(c);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string_view piece = pieces[i];
            const std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                // A bare name: a cookie with an empty value, which removes its stored namesake.
                c.set_name(to_istring(trimmed(piece)));
                c.set_raw_value(std::string());
            } else {
                c.set_name(to_istring(trimmed(piece.substr(0, equals))));
                c.set_value(trimmed(piece.substr(equals + 1)));
            }
            jar.store(c);
        }
    }
}

}  // namespace

void cookie_jar::set_cookie(const url& request_url, const istring& line) {
    bool set_cookie2 = false;
    const auto rest = field_value(line, set_cookie2);
    if (!rest) {
        return;
    }
    const attribute_map map = read_attributes(*rest);
    const std::int64_t time = now();
    cookie model = template_cookie(map, request_url, set_cookie2, time);
    // The whole line is refused unless the template applies to the request: a past expiry, a
    // secure cookie over http, a foreign domain or port removes nothing either.
    if (!apply_public_suffix_rule(model, request_url) || !model.matches(request_url, time)) {
        return;
    }
    store_cookies(*this, model, map);
}

}  // namespace vesk::http
