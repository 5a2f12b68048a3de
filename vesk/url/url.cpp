#include "vesk/url/url.hpp"

#include "vesk/text/ascii.hpp"
#include "vesk/text/dot_segments.hpp"
#include "vesk/text/letter_case.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/percent_coding.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk {
namespace {

constexpr std::string_view scheme_separator = "://";

// Position of the "://" that ends a scheme, or npos: the scheme is the leading run of ASCII
// letters and digits, so "svn+ssh://" or "mailto:x" have none and read as paths.
std::size_t scheme_end(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && is_ascii_alnum(text[i])) {
        ++i;
    }
    if (i < text.size() && text.compare(i, scheme_separator.size(), scheme_separator) == 0) {
        return i;
    }
    return std::string::npos;
}

std::uint16_t read_port(const std::string& text) {
    return parse_integer<std::uint16_t>(text, nullptr, 10);
}

istring lower_istring(const std::string& text) {
    return to_lower(to_istring(text));
}

// A reference ("path?query#fragment") split as it is read: the fragment is the decoded text after
// the first '#' without one more leading '#'; in what precedes that '#', the path is the decoded
// text before the first '?' and the query the text after it.
struct reference_parts {
    std::string path;
    parameters query;
    std::string fragment;
};

reference_parts split_reference(const std::string& text) {
    const std::size_t hash = text.find('#');
    std::string fragment = percent_decode(right_of(text, hash));
    if (starts_with(fragment, '#')) {
        fragment.erase(0, 1);
    }
    const std::string rest = left_of(text, hash);
    const std::size_t question = rest.find('?');
    return {percent_decode(left_of(rest, question)), parse_query(right_of(rest, question)),
            std::move(fragment)};
}

// `path` with its last segment replaced by `relative`, or `relative` when that is absolute.
std::string merge_paths(const std::string& path, const std::string& relative) {
    if (starts_with(relative, '/')) {
        return relative;
    }
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(0, slash)) + '/' + relative;
}

}  // namespace

url::url(const std::string& text) {
    const std::size_t end = scheme_end(text);
    if (end == std::string::npos) {
        set_authority({});
        read_reference(text);
        return;
    }
    scheme_ = lower_istring(percent_decode(text.substr(0, end)));
    const std::size_t rest = end + scheme_separator.size();
    const std::size_t slash = text.find('/', rest);
    if (slash == std::string::npos) {
        // The authority runs to the first '/', so "http://h?q=1" has the host "h?q=1".
        set_authority(text.substr(rest));
        read_reference({});
    } else {
        set_authority(text.substr(rest, slash - rest));
        read_reference(text.substr(slash + 1));
    }
}

void url::read_reference(const std::string& text) {
    reference_parts parts = split_reference(text);
    set_path(parts.path);
    query_ = std::move(parts.query);
    fragment_ = std::move(parts.fragment);
}

void url::navigate(const std::string& text) {
    if (scheme_end(text) != std::string::npos) {
        *this = url(text);
        return;
    }
    reference_parts parts = split_reference(text);
    set_relative_path(parts.path);
    query_ = std::move(parts.query);
    fragment_ = std::move(parts.fragment);
}

istring url::effective_host() const {
    if (host_.find('.') != istring::npos) {
        return host_;
    }
    if (host_ == "localhost") {
        return host_;
    }
    return host_ + ".local";
}

std::uint16_t url::port() const {
    if (port_ != 0) {
        return port_;
    }
    if (scheme_ == "http") {
        return 80;
    }
    if (scheme_ == "https") {
        return 443;
    }
    if (scheme_ == "ftp") {
        return 21;
    }
    return 0;
}

std::string url::port_text() const {
    return std::to_string(port_);
}

std::string url::path(bool with_leading_slash) const {
    return with_leading_slash ? path_ : path_.substr(1);
}

std::string url::query_string() const {
    return encode_query(query_);
}

std::string url::userinfo() const {
    if (user_.empty()) {
        return {};
    }
    std::string result = percent_encode(user_, "");
    if (!password_.empty()) {
        result += ':';
        result += percent_encode(password_, "");
    }
    return result;
}

std::string url::hostport() const {
    if (host_.empty()) {
        return {};
    }
    const istring host = percent_encode(host_, "[]:");
    std::string result(host.data(), host.size());
    if (port_ != 0) {
        result += ':';
        result += port_text();
    }
    return result;
}

std::string url::authority() const {
    if (host_.empty()) {
        return {};
    }
    if (user_.empty()) {
        return hostport();
    }
    return userinfo() + '@' + hostport();
}

std::string url::to_string() const {
    std::string result;
    if (!scheme_.empty() && !host_.empty()) {
        const istring scheme = percent_encode(scheme_, "");
        result.append(scheme.data(), scheme.size());
        result += scheme_separator;
        result += authority();
    }
    result += request_target(true);
    return result;
}

std::string url::request_target(bool with_leading_slash) const {
    std::string result = percent_encode(path(with_leading_slash), "/");
    if (!query_.empty()) {
        result += '?';
        result += query_string();
    }
    if (!fragment_.empty()) {
        result += '#';
        result += percent_encode(fragment_, "");
    }
    return result;
}

void url::set_scheme(const std::string& text) {
    scheme_ = lower_istring(text);
}
void url::set_scheme(const istring& text) {
    scheme_ = to_lower(text);
}
void url::set_host(const std::string& text) {
    host_ = lower_istring(text);
}
void url::set_host(const istring& text) {
    host_ = to_lower(text);
}

void url::set_port(const std::string& text) {
    port_ = read_port(text);
}

void url::set_path(const std::string& text) {
    if (starts_with(text, '/')) {
        path_ = remove_dot_segments(text);
    } else {
        path_ = remove_dot_segments('/' + text);
    }
}

void url::set_relative_path(const std::string& text) {
    path_ = remove_dot_segments(merge_paths(path_, text));
}

void url::set_fragment(const std::string& text) {
    fragment_ = starts_with(text, '#') ? text.substr(1) : text;
}

void url::set_userinfo(const std::string& text) {
    const std::size_t colon = text.find(':');
    user_ = percent_decode(left_of(text, colon));
    password_ = percent_decode(right_of(text, colon));
}

// An IPv6 literal keeps its brackets and ends at the first ']'; the character after the ']'
// is skipped whatever it is, and the port is read after it. Without a ']' the whole text is
// the host. Otherwise the port follows the first ':'.
void url::set_hostport(const std::string& text) {
    if (starts_with(text, '[')) {
        const std::size_t bracket = text.find(']');
        if (bracket == std::string::npos) {
            host_ = lower_istring(percent_decode(text));
            port_ = 0;
        } else {
            host_ = lower_istring(percent_decode(text.substr(0, bracket + 1)));
            port_ = read_port(substring(text, bracket + 2));
        }
        return;
    }
    const std::size_t colon = text.find(':');
    host_ = lower_istring(percent_decode(left_of(text, colon)));
    port_ = read_port(right_of(text, colon));
}

void url::set_authority(const std::string& text) {
    const std::size_t at = text.find('@');
    if (at == std::string::npos) {
        set_userinfo({});
        set_hostport(text);
    } else {
        set_userinfo(text.substr(0, at));
        set_hostport(text.substr(at + 1));
    }
}

}  // namespace vesk
