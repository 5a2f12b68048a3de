#pragma once
// What the upload service's replies mean to both phases of the upload, written once: the report
// of a reply that ends the run, the service's temporary conditions that are waited out (its
// script engine unavailable; out of space, for the transfer), and what either phase does when a
// request got no reply at all.
#include <cstdint>
#include <optional>
#include <string>

#include "app/line_printer.hpp"
#include "app/retry_wait.hpp"
#include "vesk/http/headers.hpp"
#include "vesk/http/session.hpp"

namespace reelpost {

enum class upload_phase { registration, transfer };

// The failure report of a reply: status, a line of ten hyphens, the header block, another line
// of ten hyphens, the body. The service's control bytes are shown, never sent to the terminal.
[[nodiscard]] std::string describe_response(long status, const std::string& headers_text,
                                            const std::string& body);

// The message a failed phase throws: its fixed words and the report of the session's last reply
// with `body`; a body the session kept only in part says how many bytes were left out.
[[nodiscard]] std::string failure_message(upload_phase phase, const vesk::http::session& session,
                                          const std::string& body);

// 200 labelled "application/x-httpd-php5-cgi" (exactly), or 500 without a "Warning" header: the
// web server answered but the service's script engine did not.
[[nodiscard]] bool is_script_engine_unavailable(long status, const vesk::http::headers& headers);

// For the session's last reply, which is not the one the phase waits for: a temporary condition
// of the service is announced on `out` and waited out, and the caller asks again; any other
// reply throws std::runtime_error with the failure message. The decision reads the headers of
// the final answer alone; the message shows every header line of the transfer.
void wait_out_or_fail(upload_phase phase, const vesk::http::session& session,
                      const std::string& body, line_printer& out, retry_wait& wait);

// When a request that got no HTTP response goes again, as the line that reports the failure on
// a terminal or console tells it.
struct next_try {
    // The service's host (and port, when the URL names one), which the failure concerns.
    std::string host;
    // The pause before the request goes again; nothing: at once, asking the service what arrived.
    std::optional<std::uint64_t> pause_ms;
    // The first failure since the service last answered: a certificate refusal is explained then.
    bool first = false;
};

// The host (and port) of an upload URL as next_try names it.
[[nodiscard]] std::string service_host(const std::string& url);

// A request of the session that got no HTTP response (result `code`): its error text on a line,
// after a line break when `new_line` (below a progress line), and the caller retries. An answer
// that could not be read, and a tunnel the proxy refused with another status than 407, say so on
// that line instead (the proxy's status). On a terminal or console the line also names the host
// and when the request goes again (`next`), and a certificate the built-in roots do not trust is
// said in plain words; a file or pipe gets the error line alone. Three such failures would fail
// the same way again and throw std::runtime_error with the phase's failure words instead: a
// proxy on the way that refused the tunnel to the service with 407, every authentication it
// offered having failed (its status and the schemes it offered); a proxy setting the session
// cannot use (where it was named and what is wrong with it); and a request that cannot be made
// as it stands (a malformed URL, a setting the session refuses, no memory; the error text).
void report_network_failure(upload_phase phase, const vesk::http::session& session, int code,
                            bool new_line, line_printer& out, const next_try& next);

// On a terminal or console: the pause before the upload attempt that follows a cut one after
// which the service held no more than before.
void announce_no_progress(line_printer& out, const std::string& host, std::uint64_t pause_ms);

}  // namespace reelpost
