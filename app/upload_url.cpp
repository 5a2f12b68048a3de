#include "app/upload_url.hpp"

#include <cstdlib>
#include <stdexcept>

#include "vesk/platform/environment.hpp"
#include "vesk/text/letter_case.hpp"
#include "vesk/url/url.hpp"

#ifndef REELPOST_DEFAULT_UPLOAD_URL
#define REELPOST_DEFAULT_UPLOAD_URL ""
#endif

namespace reelpost {

namespace {

constexpr std::string_view scheme_separator = "://";

// Four decimal parts of at most three digits, each up to 255, the first 127.
bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        const int value = std::stoi(std::string(part));
        if (value > 255 || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

bool is_this_computer(std::string_view host) {
    return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

}  // namespace

bool is_acceptable_upload_url(const std::string& text) {
    // Spaces and control characters have no place in a URL and would be read differently by
    // different parsers.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    const std::size_t scheme_end = text.find(scheme_separator);
    if (scheme_end == std::string::npos) {
        return false;
    }
    const std::size_t authority_start = scheme_end + scheme_separator.size();
    const std::size_t authority_end = text.find_first_of("/?#", authority_start);
    const std::string_view authority = std::string_view(text).substr(
        authority_start,
        authority_end == std::string::npos ? std::string::npos : authority_end - authority_start);
    const vesk::url parsed(text);
    const std::string host(parsed.host().data(), parsed.host().size());
    if (host.empty()) {
        return false;
    }
    // The authority must be exactly host[:port] as parsed: no user information (the credentials
    // come from credentials.txt), no escapes in the host, no unreadable port. So the host that is
    // checked here is the host the request goes to.
    const std::string port = parsed.port_text();
    const std::string expected = port == "0" ? host : host + ':' + port;
    if (!vesk::equals_nocase(authority, expected)) {
        return false;
    }
    const vesk::istring scheme = parsed.scheme();
    if (scheme == "https") {
        return true;
    }
    return scheme == "http" && is_this_computer(host);
}

std::string choose_upload_url(const std::optional<std::string>& setting,
                              std::string_view build_default) {
    const std::string value = setting && !setting->empty() ? *setting : std::string(build_default);
    if (value.empty()) {
        throw std::runtime_error(std::string(upload_url_variable) +
                                 " is not set: set it to the upload endpoint of the video service, "
                                 "an https URL such as https://<service host>/secure/upload.exe");
    }
    if (!is_acceptable_upload_url(value)) {
        throw std::runtime_error(
            std::string(upload_url_variable) +
            " must be an https URL, or an http URL whose host is this computer "
            "(localhost, 127.0.0.0/8 or [::1]); it is: " +
            value);
    }
    return value;
}

std::string upload_url_source() {
    const std::optional<std::string> setting =
        vesk::platform::environment_variable(upload_url_variable);
    return setting && !setting->empty() ? std::string(upload_url_variable)
                                        : std::string("the built-in address");
}

std::string read_upload_url() {
    return choose_upload_url(vesk::platform::environment_variable(upload_url_variable),
                             REELPOST_DEFAULT_UPLOAD_URL);
}

}  // namespace reelpost
