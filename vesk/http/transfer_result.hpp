#pragma once
// The outcome of one request operation: libcurl's result code (0 success, -1 no easy handle) and
// a copy of the response body. An HTTP error status is still code 0; the session has the status.
#include <string>

namespace vesk::http {

// The result codes a caller of the session tells apart, by name. The values are libcurl's own
// (the session checks that they agree), so a code can be compared without libcurl's header.
namespace transfer_code {
inline constexpr int ok = 0;
// No easy handle could be created ("Connection Busy").
inline constexpr int no_handle = -1;
// An output file of a download could not be opened.
inline constexpr int failed_init = 2;
// The connection broke before the announced body had arrived.
inline constexpr int partial_file = 18;
// The upload file could not be read, or it delivered fewer bytes than it had when the transfer
// began (the file shrank while it was being sent).
inline constexpr int read_error = 26;
// No connection within the connect time-out, or a transfer that stalled below the low-speed
// limit.
inline constexpr int timed_out = 28;
// The cancel hook asked for the transfer to end.
inline constexpr int aborted_by_callback = 42;
// A setting would have put a line break into a request header (user name, password, user
// agent, a header of the caller): the request is not sent.
inline constexpr int bad_setting = 43;
}  // namespace transfer_code

struct [[nodiscard]] transfer_result {
    int code = transfer_code::ok;
    // The response body; for session::resolve, the final URL instead.
    std::string body;
};

}  // namespace vesk::http
