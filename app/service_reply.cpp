#include "app/service_reply.hpp"

#include "vesk/http/session.hpp"
#include "vesk/text/show_controls.hpp"

namespace reelpost {

namespace {

constexpr unsigned script_engine_wait_seconds = 30;

}  // namespace

std::string describe_response(long status, const std::string& headers_text,
                              const std::string& body) {
    // The service's words reach the terminal, so its control bytes are shown, never acted on.
    return std::to_string(status) + "\n----------\n" + vesk::show_controls(headers_text) +
           "\n----------\n" + vesk::show_controls(body);
}

bool is_script_engine_unavailable(long status, const vesk::http::headers& headers) {
    if (status == 200) {
        return headers.contains("Content-Type") &&
               headers.get("Content-Type") == "application/x-httpd-php5-cgi";
    }
    return status == 500 && !headers.contains("Warning");
}

void wait_for_script_engine(line_printer& out, retry_wait& wait) {
    out.print_flush("Apache available but PHP is not, retrying in 30 seconds...\n");
    wait.wait_seconds(script_engine_wait_seconds);
}

void wait_after_network_failure(int code, bool new_line, line_printer& out, retry_wait& wait) {
    out.print_flush((new_line ? "\n" : "") +
                    vesk::show_controls(vesk::http::session::error_text(code)) + "\n");
    wait.after_network_failure();
}

}  // namespace reelpost
