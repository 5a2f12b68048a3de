#include "app/service_reply.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/explained_failure.hpp"
#include "app/text_columns.hpp"
#include "app/upload_url.hpp"
#include "vesk/platform/path.hpp"

#include "vesk/http/transfer_result.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/show_controls.hpp"
#include "vesk/url/url.hpp"

namespace reelpost {

namespace {

constexpr long script_engine_status = 200;
constexpr long server_error = 500;
constexpr long out_of_space = 413;
constexpr unsigned script_engine_wait_seconds = 30;
constexpr long unauthorized = 401;
constexpr long not_found = 404;

const char* failure_words(upload_phase phase) {
    return phase == upload_phase::registration ? "Register upload failed, " : "Upload failed, ";
}

// A 407 from the proxy on the way, every authentication it offered having failed: asking again
// would be refused again, for the credentials of the proxy URL (or their lack) are what it refused.
void fail_if_proxy_refused(upload_phase phase, const vesk::http::session& session) {
    constexpr long proxy_authentication_required = 407;
    if (session.proxy_response_code() != proxy_authentication_required) {
        return;
    }
    std::string offered;
    for (const std::string& scheme : session.proxy_auth_schemes()) {
        offered += (offered.empty() ? "" : ", ") + scheme;
    }
    throw std::runtime_error(
        failure_words(phase) + std::string("the proxy refused the connection: ") +
        std::to_string(proxy_authentication_required) + " (it offered " +
        (offered.empty() ? std::string("no authentication") : vesk::show_controls(offered)) + ")");
}

// What is wrong with a proxy setting, in the words of its writer.
const char* problem_words(vesk::http::proxy_problem problem) {
    using vesk::http::proxy_problem;
    switch (problem) {
        case proxy_problem::unreadable:
            return "it is no URL (write a '/', '?' or '#' of the user name or password as %2F, "
                   "%3F or %23)";
        case proxy_problem::control_byte_in_user:
            return "its user name holds a control byte (%00 to %1F or %7F)";
        case proxy_problem::control_byte_in_password:
            return "its password holds a control byte (%00 to %1F or %7F)";
        case proxy_problem::raw_at_sign:
            return "its user name or password holds an '@' (write it as %40)";
        case proxy_problem::unsupported_scheme:
            return "its scheme is none of http, https, socks4, socks4a, socks5 and socks5h";
        case proxy_problem::no_host:
            return "it names no host";
        case proxy_problem::none:
            break;
    }
    return "it cannot be read";
}

// A proxy setting the session cannot use ends the run: nothing was sent, and going around the
// proxy the user named is not the session's choice to make.
void fail_if_proxy_unusable(upload_phase phase, const vesk::http::session& session) {
    const auto& unusable = session.unusable_proxy();
    if (!unusable) {
        return;
    }
    const std::string where = unusable->source.empty() ? std::string("the system's proxy settings")
                                                       : "the variable " + unusable->source;
    throw std::runtime_error(failure_words(phase) + std::string("the proxy named by ") + where +
                             " cannot be used: " + problem_words(unusable->problem));
}

// The line for a request that got no answer of the service.
std::string network_failure_line(const vesk::http::session& session, int code) {
    const std::string text = vesk::http::session::error_text(code);
    if (code == vesk::http::transfer_code::unreadable_answer) {
        return "The service's answer could not be read (" + text + ")";
    }
    // A tunnel the proxy refused: a gateway's error may pass, so it is asked again.
    if (const long status = session.proxy_response_code(); status >= 300) {
        return "The proxy refused the tunnel to the service: " + std::to_string(status);
    }
    return text;
}

// A URL as it may be shown: without a user name and password before its host.
std::string without_userinfo(const std::string& url) {
    const std::size_t authority = url.find("://");
    if (authority == std::string::npos) {
        return url;
    }
    const std::size_t start = authority + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start) {
        return url;
    }
    return url.substr(0, start) + url.substr(at + 1);
}

// What a person checks after the service refused the run: the credentials it did not accept, or
// the address where it has no endpoint. The service's own text is enough for the rest.
std::string advice_for(long status) {
    if (status == unauthorized) {
        // The run works in the program's directory, where credentials.txt is read.
        return "Check the user name and password in " +
               vesk::platform::full_path("credentials.txt") + ".";
    }
    if (status == not_found) {
        return "Check the upload address (" + upload_url_source() +
               "): " + without_userinfo(read_upload_url());
    }
    return {};
}

// "Retrying in 8 s.": the pause in whole seconds, at least one; the figure and its unit one word.
std::vector<std::string> retrying_in(std::uint64_t pause_ms) {
    constexpr std::uint64_t ms_per_second = 1000;
    const std::uint64_t seconds =
        std::max<std::uint64_t>(1, (pause_ms + ms_per_second / 2) / ms_per_second);
    return {"Retrying", "in", std::to_string(seconds) + " s."};
}

// Appends the words of a text to a line said on the screen.
void add_words(std::vector<std::string>& words, std::string_view text) {
    for (std::string& word : split_words(text)) {
        words.push_back(std::move(word));
    }
}

// The failure as a person at a terminal reads it: which host, what went wrong in plain words
// (libcurl's text kept in the line), and when the request goes again.
void say_network_failure(line_printer& out, const vesk::http::session& session, int code,
                         const next_try& next) {
    std::vector<std::string> words{next.host + ":"};
    const std::string text = vesk::show_controls(network_failure_line(session, code));
    const bool refused_certificate = code == vesk::http::transfer_code::peer_not_trusted;
    if (refused_certificate && next.first) {
        add_words(words,
                  "the service's certificate is not trusted by the root certificates "
                  "built into reelpost (" +
                      text + ").");
    } else if (refused_certificate) {
        add_words(words, "its certificate is still not trusted.");
    } else {
        add_words(words, text + ".");
    }
    if (next.pause_ms) {
        const std::vector<std::string> when = retrying_in(*next.pause_ms);
        words.insert(words.end(), when.begin(), when.end());
    } else {
        add_words(words, "Asking what arrived, then going on.");
    }
    out.say(words);
    if (refused_certificate && next.first) {
        // Retried all the same: a sign-in page stops intercepting once signed in, and the upload
        // then goes on by itself; what else to do is for the person to choose.
        std::vector<std::string> why;
        add_words(why,
                  "A network that intercepts secure connections shows such a certificate: "
                  "a sign-in page (hotel, train, cafe) or an inspecting company proxy. Sign "
                  "in, or use another network, and the upload goes on; Ctrl+C stops it.");
        out.say(why);
    }
}

}  // namespace

std::string service_host(const std::string& url) {
    const vesk::url parsed(url);
    std::string host = parsed.host().c_str();
    // An IPv6 address in brackets, so that the port reads apart from it.
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    const std::string port = parsed.port_text();
    return port == "0" ? host : host + ":" + port;
}

void announce_no_progress(line_printer& out, const std::string& host, std::uint64_t pause_ms) {
    std::vector<std::string> words;
    add_words(words, host + " holds no more of the file than before.");
    const std::vector<std::string> when = retrying_in(pause_ms);
    words.insert(words.end(), when.begin(), when.end());
    out.say(words);
}

std::string describe_response(long status, const std::string& headers_text,
                              const std::string& body) {
    return std::to_string(status) + "\n----------\n" + vesk::show_controls(headers_text) +
           "\n----------\n" + vesk::show_controls(body);
}

std::string failure_message(upload_phase phase, const vesk::http::session& session,
                            const std::string& body) {
    std::string message =
        failure_words(phase) +
        describe_response(session.response_code(), session.response_headers().to_string(), body);
    // The session keeps only a prefix of a long body; the report says what it does not show.
    if (const std::uint64_t omitted = session.response_body_omitted(); omitted > 0) {
        message += "\n[" + std::to_string(omitted) + " more bytes of the body left out]";
    }
    return message;
}

bool is_script_engine_unavailable(long status, const vesk::http::headers& headers) {
    if (status == script_engine_status) {
        return headers.contains("Content-Type") &&
               headers.get("Content-Type") == "application/x-httpd-php5-cgi";
    }
    return status == server_error && !headers.contains("Warning");
}

void wait_out_or_fail(upload_phase phase, const vesk::http::session& session,
                      const std::string& body, line_printer& out, retry_wait& wait) {
    const long status = session.response_code();
    const vesk::http::headers& reply = session.final_response_headers();
    if (phase == upload_phase::transfer && status == out_of_space &&
        reply.contains("Retry-After")) {
        // The seconds as a number (a date or anything else reads as 0), then the wait actually
        // taken, which the message shows.
        const std::uint64_t seconds = retry_wait::service_wait_seconds(
            vesk::parse_integer<std::uint64_t>(reply.get("Retry-After")));
        out.print_flush("Server currently out of space, retrying in " + std::to_string(seconds) +
                        " seconds...\n");
        wait.wait_seconds(seconds);
        return;
    }
    if (is_script_engine_unavailable(status, reply)) {
        out.print_flush("Apache available but PHP is not, retrying in 30 seconds...\n");
        wait.wait_seconds(script_engine_wait_seconds);
        return;
    }
    throw explained_failure(failure_message(phase, session, body), {}, advice_for(status));
}

void report_network_failure(upload_phase phase, const vesk::http::session& session, int code,
                            bool new_line, line_printer& out, const next_try& next) {
    fail_if_proxy_refused(phase, session);
    fail_if_proxy_unusable(phase, session);
    if (vesk::http::transfer_code::is_unusable_request(code)) {
        throw std::runtime_error(std::string(failure_words(phase)) +
                                 vesk::http::session::error_text(code));
    }
    if (out.is_screen()) {
        say_network_failure(out, session, code, next);
        return;
    }
    out.print_flush((new_line ? "\n" : "") +
                    vesk::show_controls(network_failure_line(session, code)) + "\n");
}

}  // namespace reelpost
