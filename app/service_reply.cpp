#include "app/service_reply.hpp"

#include <stdexcept>

#include "vesk/http/transfer_result.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/show_controls.hpp"

namespace reelpost {

namespace {

constexpr long script_engine_status = 200;
constexpr long server_error = 500;
constexpr long out_of_space = 413;
constexpr unsigned script_engine_wait_seconds = 30;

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

}  // namespace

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
    throw std::runtime_error(failure_message(phase, session, body));
}

void report_network_failure(upload_phase phase, const vesk::http::session& session, int code,
                            bool new_line, line_printer& out) {
    fail_if_proxy_refused(phase, session);
    if (vesk::http::transfer_code::is_unusable_request(code)) {
        throw std::runtime_error(std::string(failure_words(phase)) +
                                 vesk::http::session::error_text(code));
    }
    out.print_flush((new_line ? "\n" : "") +
                    vesk::show_controls(vesk::http::session::error_text(code)) + "\n");
}

}  // namespace reelpost
