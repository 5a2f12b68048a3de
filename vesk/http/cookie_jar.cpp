#include "vesk/http/cookie_jar.hpp"

#include <string_view>
#include <utility>

#include "vesk/platform/clock.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk::http {
namespace {

std::size_t domain_length(const cookie& c) {
    const istring domain = c.domain();
    return starts_with(domain, '.') ? domain.size() - 1 : domain.size();
}

// Whether `later` is more specific than `earlier`: longer domain, then longer path.
bool more_specific(const cookie& later, const cookie& earlier) {
    const std::size_t later_domain = domain_length(later);
    const std::size_t earlier_domain = domain_length(earlier);
    if (later_domain != earlier_domain) {
        return later_domain > earlier_domain;
    }
    return later.path().size() > earlier.path().size();
}

// Values holding a separator of the header are quoted; nothing inside is escaped.
bool needs_quotes(const std::string& value) {
    return value.find_first_of(" ;,") != std::string::npos;
}

// CR, LF and NUL would end or cut the header line: a cookie holding one (a decoded Path, a
// received value) cannot be sent intact and must not add lines of its own to the request.
bool fits_header_line(const cookie& c) {
    constexpr std::string_view line_breakers("\r\n\0", 3);
    const auto clean = [&](std::string_view text) {
        return text.find_first_of(line_breakers) == std::string_view::npos;
    };
    return clean(to_string(c.name())) && clean(c.value()) && clean(c.path()) &&
           clean(to_string(c.domain()));
}

// What a cookie adds to the Cookie header, apart from the fixed separators.
std::size_t cookie_bytes(const cookie& c) {
    return c.name().size() + c.value().size() + c.path().size() + c.domain().size();
}

// The domain without a leading ".", which does not make a domain of its own.
istring bare_domain(const cookie& c) {
    istring domain = c.domain();
    if (starts_with(domain, '.')) {
        domain.erase(0, 1);
    }
    return domain;
}

}  // namespace

cookie_jar::iterator::iterator(cookie_jar* jar, cookie_list::iterator position)
    : jar_(jar), position_(position) {
    skip_dead();
}

void cookie_jar::iterator::skip_dead() {
    if (jar_ == nullptr) {
        return;
    }
    const std::int64_t now = jar_->now();
    while (position_ != jar_->cookies_.end() && position_->dead(now)) {
        position_ = jar_->cookies_.erase(position_);
    }
}

cookie_jar::iterator& cookie_jar::iterator::operator++() {
    ++position_;
    skip_dead();
    return *this;
}

cookie_jar::iterator cookie_jar::iterator::operator++(int) {
    iterator before = *this;
    ++*this;
    return before;
}

cookie_jar::cookie_jar() : clock_(platform::now_seconds) {}

cookie_jar::cookie_jar(clock_function clock) : clock_(std::move(clock)) {}

std::int64_t cookie_jar::now() const {
    return clock_ ? clock_() : platform::now_seconds();
}

cookie_jar::iterator cookie_jar::begin() {
    return iterator(this, cookies_.begin());
}

cookie_jar::iterator cookie_jar::end() {
    return iterator(this, cookies_.end());
}

void cookie_jar::purge_dead() {
    const std::int64_t time = now();
    cookies_.remove_if([time](const cookie& c) { return c.dead(time); });
}

void cookie_jar::store(const cookie& n) {
    if (starts_with(n.name(), '$') || cookie_bytes(n) > max_cookie_bytes) {
        return;
    }
    const std::int64_t time = now();
    const istring domain = bare_domain(n);
    // The oldest live cookie of n's domain and how many it has, should n be added.
    auto oldest_of_domain = cookies_.end();
    std::size_t of_domain = 0;
    for (auto s = cookies_.begin(); s != cookies_.end();) {
        const bool replaced = s->same_identity(n);
        if (replaced) {
            *s = n;  // keeps its place in the jar
        }
        if (s->dead(time)) {
            s = cookies_.erase(s);
        } else {
            if (bare_domain(*s) == domain && of_domain++ == 0) {
                oldest_of_domain = s;
            }
            ++s;
        }
        if (replaced) {
            return;
        }
    }
    if (n.dead(time)) {
        return;
    }
    // The walk reached the end, so no dead cookie is left to count.
    if (of_domain >= max_cookies_per_domain) {
        cookies_.erase(oldest_of_domain);
    } else if (cookies_.size() >= max_cookies) {
        cookies_.pop_front();
    }
    cookies_.push_back(n);
}

cookie_jar::cookie_map cookie_jar::matching(const url& request_url, bool scriptable_only) {
    const std::int64_t time = now();
    const cookie_target target(request_url);
    cookie_map result;
    // One walk both drops the dead cookies and picks the ones to send.
    for (auto at = cookies_.begin(); at != cookies_.end();) {
        if (at->dead(time)) {
            at = cookies_.erase(at);
            continue;
        }
        const cookie& c = *at++;
        if (!c.matches(target, time) || (scriptable_only && !c.scriptable()) ||
            !fits_header_line(c)) {
            continue;
        }
        const auto [entry, inserted] = result.emplace(c.name(), std::cref(c));
        // Equal names: decided pairwise along jar order, the later one winning ties.
        if (!inserted && !more_specific(entry->second.get(), c)) {
            // The survivor's own spelling of the name becomes the key.
            auto node = result.extract(entry);
            node.key() = c.name();
            node.mapped() = std::cref(c);
            result.insert(std::move(node));
        }
    }
    return result;
}

std::string cookie_jar::cookie_header(const url& request_url) {
    const cookie_map cookies = matching(request_url, false);
    std::string header;
    for (const auto& [name, ref] : cookies) {
        const cookie& c = ref.get();
        if (header.empty()) {
            header = "$Version=1";
        }
        const std::string value = c.value();
        header += "; ";
        header += to_string(name);
        header += '=';
        if (needs_quotes(value)) {
            header += '"' + value + '"';
        } else {
            header += value;
        }
        header += "; $Path=" + c.path();
        header += "; $Domain=\"" + to_string(c.domain()) + '"';
        if (const std::string ports = c.port_list(); !ports.empty()) {
            header += "; $Port=\"" + ports + '"';
        }
    }
    return header;
}

const cookie* cookie_jar::find(const url& request_url, const istring& name, bool scriptable_only) {
    purge_dead();
    const std::int64_t time = now();
    const cookie* best = nullptr;
    for (const cookie& c : cookies_) {
        if (c.name() != name || !c.matches(request_url, time) ||
            (scriptable_only && !c.scriptable())) {
            continue;
        }
        // Ties keep the earlier one.
        if (best == nullptr || more_specific(c, *best)) {
            best = &c;
        }
    }
    return best;
}

}  // namespace vesk::http
