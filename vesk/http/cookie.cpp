#include "vesk/http/cookie.hpp"

#include "vesk/platform/clock.hpp"
#include "vesk/text/dot_segments.hpp"
#include "vesk/text/percent_coding.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk::http {
namespace {

// Domains this short cannot hold a dot after their first character and a name on both sides.
constexpr std::size_t max_unacceptable_domain_length = 3;

istring_view without_leading_dot(const istring& domain) {
    istring_view view(domain);
    if (!view.empty() && view.front() == '.') {
        view.remove_prefix(1);
    }
    return view;
}

}  // namespace

void cookie::set_value(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        value_ = text.substr(1, text.size() - 2);
    } else {
        value_ = text;
    }
}

void cookie::set_path(const std::string& text) {
    path_ = text.empty() ? std::string("/") : remove_dot_segments(percent_decode(text));
}

std::string cookie::port_list() const {
    std::string text;
    for (const std::uint16_t port : ports_) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(port);
    }
    return text;
}

bool cookie::expired(std::int64_t now) const {
    return expires_ != 0 && expires_ < now;
}

bool cookie::expired() const {
    return expired(platform::now_seconds());
}

bool cookie::domain_acceptable() const {
    if (domain_.size() <= max_unacceptable_domain_length || domain_.find("..") != istring::npos ||
        ends_with(domain_, '.')) {
        return false;
    }
    // An IPv6 literal, or a local name.
    if ((starts_with(domain_, '[') && ends_with(domain_, ']')) || domain_ == ".local" ||
        domain_ == "localhost" || domain_ == ".localhost") {
        return true;
    }
    return domain_.find('.', 1) != istring::npos;
}

cookie_target::cookie_target(const url& request_url)
    : host(request_url.effective_host()),
      path(request_url.path(true)),
      port(request_url.port()),
      https(request_url.scheme() == "https") {}

bool cookie::matches(const url& request_url, std::int64_t now) const {
    return matches(cookie_target(request_url), now);
}

bool cookie::matches(const cookie_target& target, std::int64_t now) const {
    const istring& host = target.host;
    // The host comes first: in a jar of many sites it is what most cookies fail on, and a
    // domain longer than the host with a dot added cannot admit it.
    if (host.empty() || domain_.size() > host.size() + 1) {
        return false;
    }
    const bool host_admitted =
        host == domain_ || (starts_with(domain_, '.') &&
                            (ends_with(host, domain_) || host == without_leading_dot(domain_)));
    if (!host_admitted || !domain_acceptable() || !starts_with(path_, '/')) {
        return false;
    }
    if (expired(now)) {
        return false;
    }
    if (secure_ && !target.https) {
        return false;
    }
    if (!ports_.empty() && ports_.count(target.port) == 0) {
        return false;
    }
    // A plain prefix, case-sensitive: /ab matches a cookie path /a.
    return target.path.starts_with(path_);
}

bool cookie::matches(const url& request_url) const {
    return matches(request_url, platform::now_seconds());
}

bool cookie::same_identity(const cookie& other) const {
    // Names differ most often, so they are compared first.
    return name_ == other.name_ && path_ == other.path_ &&
           without_leading_dot(domain_) == without_leading_dot(other.domain_);
}

}  // namespace vesk::http
