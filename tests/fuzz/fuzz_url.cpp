// vesk::url: parse the first line, navigate to the second, and check what the type promises:
// a normalised absolute path, lower-case scheme and host, no authority without a scheme, the
// authority kept by relative navigation, and text that reads back to the same components (where
// the printed form can carry them).
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/url/url.hpp"

namespace {

bool has_upper(const vesk::istring& text) {
    for (const char c : text) {
        if (vesk::is_ascii_upper(c)) {
            return true;
        }
    }
    return false;
}

// Absolute, and no empty, "." or ".." segment.
bool normalised(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A scheme is the leading run of ASCII letters and digits when "://" follows it.
bool has_scheme(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && vesk::is_ascii_alnum(text[i])) {
        ++i;
    }
    return text.substr(i).starts_with("://");
}

// A reference without a scheme carries no authority.
void check_parsed(const std::string& text, const vesk::url& u) {
    if (!has_scheme(text)) {
        FUZZ_CHECK(u.scheme().empty());
        FUZZ_CHECK(u.user().empty() && u.password().empty());
        FUZZ_CHECK(u.host().empty() && u.port_text() == "0");
    }
}

// A URL with a scheme replaces everything; a reference keeps scheme, user information, host
// and port.
void check_navigated(const vesk::url& before, const std::string& text, const vesk::url& after) {
    if (has_scheme(text)) {
        FUZZ_CHECK(after == vesk::url(text));
        return;
    }
    FUZZ_CHECK(after.scheme() == before.scheme());
    FUZZ_CHECK(after.user() == before.user() && after.password() == before.password());
    FUZZ_CHECK(after.host() == before.host() && after.port_text() == before.port_text());
}

// The query written out reads back the same, except a lone entry without a name, which the
// reader drops as the last pair.
bool query_survives(const vesk::parameters& query) {
    return !(query.size() == 1 && query.begin()->first.empty());
}

void check(const vesk::url& u) {
    FUZZ_CHECK(normalised(u.path()));
    FUZZ_CHECK(u.path(false) == u.path().substr(1));
    FUZZ_CHECK(!has_upper(u.scheme()));
    FUZZ_CHECK(!has_upper(u.host()));
    FUZZ_CHECK(u.port() != 0 || u.port_text() == "0");

    vesk::url same = u;
    same.set_path(u.path());
    FUZZ_CHECK(same.path() == u.path());

    const std::string text = u.to_string();
    const vesk::url back(text);
    FUZZ_CHECK(back.path() == u.path());
    if (query_survives(u.query())) {
        FUZZ_CHECK(back.query() == u.query());
    }
    if (u.fragment().empty() || u.fragment().front() != '#') {
        FUZZ_CHECK(back.fragment() == u.fragment());
    }
    const vesk::istring host = u.host();
    const bool printed_authority = !u.scheme().empty() && !host.empty();
    if (printed_authority && host.find_first_of(":[]") == vesk::istring::npos) {
        FUZZ_CHECK(back.scheme() == u.scheme());
        FUZZ_CHECK(back.host() == host);
        FUZZ_CHECK(back.port_text() == u.port_text());
        if (!u.user().empty()) {
            FUZZ_CHECK(back.user() == u.user());
            FUZZ_CHECK(back.password() == u.password());
        }
    }
    FUZZ_CHECK(text.size() >= u.request_target().size());
    static_cast<void>(u.effective_host());
    static_cast<void>(u.authority());
    static_cast<void>(u.request_target(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const auto [first, second] = fuzz::split_line(input.view());
    const std::string base(first);
    const std::string target(second);

    vesk::url u(base);
    check_parsed(base, u);
    check(u);
    const vesk::url before = u;
    u.navigate(target);
    check_navigated(before, target, u);
    check(u);

    // The component setters over the same texts.
    vesk::url v(target);
    v.set_authority(base);
    v.set_hostport(target);
    v.set_userinfo(target);
    v.set_port(target);
    v.set_relative_path(base);
    v.set_fragment(target);
    v.set_query(base);
    check(v);
    v.set_scheme(base);
    v.set_host(target);
    v.set_path(target);
    static_cast<void>(v.to_string());
    return 0;
}
