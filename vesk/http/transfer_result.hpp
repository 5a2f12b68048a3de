#pragma once
// The outcome of one request operation: libcurl's result code (0 success, -1 no easy handle) and
// a copy of the response body. An HTTP error status is still code 0; the session has the status.
#include <algorithm>
#include <array>
#include <string>

namespace vesk::http {

// The result codes a caller of the session tells apart, by name. The values are libcurl's own
// (the session checks that they agree), so a code can be compared without libcurl's header.
namespace transfer_code {
// The transfer completed, whatever HTTP status the server answered.
inline constexpr int ok = 0;
// No easy handle could be created ("Connection Busy").
inline constexpr int no_handle = -1;
// The URL names a scheme other than http and https.
inline constexpr int unsupported_protocol = 1;
// An output file of a download could not be opened.
inline constexpr int failed_init = 2;
// The URL cannot be parsed.
inline constexpr int malformed_url = 3;
// A feature or protocol the request needs is not built into libcurl.
inline constexpr int not_built_in = 4;
// The request went out, and the peer's answer could not be read as HTTP: no status line (an
// HTTP/0.9 answer), a status outside 100 to 999, a header line too long to keep. A broken or
// hostile answer on the wire, like a failure of the network.
inline constexpr int unreadable_answer = 8;
// The connection broke before the announced body had arrived.
inline constexpr int partial_file = 18;
// The upload file could not be read, or it delivered fewer bytes than it had when the transfer
// began (the file shrank while it was being sent).
inline constexpr int read_error = 26;
// Memory ran out inside libcurl before the request went out.
inline constexpr int out_of_memory = 27;
// No connection within the connect time-out, or a transfer that stalled below the low-speed
// limit.
inline constexpr int timed_out = 28;
// The service's certificate did not verify against the trust anchors (not signed by one of
// them, expired, or for another name).
inline constexpr int peer_not_trusted = 60;
// The cancel hook asked for the transfer to end.
inline constexpr int aborted_by_callback = 42;
// A setting would have put a line break into a request header (user name, password, user
// agent, a header of the caller), or the proxy setting cannot be used as written
// (session::unusable_proxy says which and why): the request is not sent.
inline constexpr int bad_setting = 43;
// An option the session set is unknown to this libcurl.
inline constexpr int unknown_option = 48;

// Codes that say the request itself cannot be made as it stands: sending it again fails the
// same way, so a caller that retries network failures gives up on these at once.
inline constexpr std::array<int, 6> unusable_request_codes = {
    unsupported_protocol, malformed_url, not_built_in, out_of_memory, bad_setting, unknown_option};

// Whether `code` is one of unusable_request_codes.
[[nodiscard]] constexpr bool is_unusable_request(int code) noexcept {
    return std::find(unusable_request_codes.begin(), unusable_request_codes.end(), code) !=
           unusable_request_codes.end();
}
}  // namespace transfer_code

// The result code and response body of one request operation.
struct [[nodiscard]] transfer_result {
    // A transfer_code value, or another of libcurl's result codes.
    int code = transfer_code::ok;
    // The response body; for session::resolve, the final URL instead.
    std::string body;
};

}  // namespace vesk::http
