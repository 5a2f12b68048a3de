#pragma once
// What the upload service's replies mean to both phases of the upload: the report of a reply
// that ends the run, the service's "script engine unavailable" condition that is waited out, and
// what either phase does when a request got no reply at all.
#include <string>

#include "app/line_printer.hpp"
#include "app/retry_wait.hpp"
#include "vesk/http/headers.hpp"

namespace reelpost {

// The failure report of a reply: status, a line of ten hyphens, the header block, another line
// of ten hyphens, the body.
[[nodiscard]] std::string describe_response(long status, const std::string& headers_text,
                                            const std::string& body);

// 200 labelled "application/x-httpd-php5-cgi" (exactly), or 500 without a "Warning" header: the
// web server answered but the service's script engine did not.
[[nodiscard]] bool is_script_engine_unavailable(long status, const vesk::http::headers& headers);

// Announces the script-engine condition and waits 30 seconds before the caller asks again.
void wait_for_script_engine(line_printer& out, retry_wait& wait);

// A request that got no HTTP response: its error text on a line (after a line break when
// `new_line`, below a progress line), then the back-off before the caller tries again.
void wait_after_network_failure(int code, bool new_line, line_printer& out, retry_wait& wait);

}  // namespace reelpost
