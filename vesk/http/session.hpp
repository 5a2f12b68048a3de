#pragma once
// vesk::http::session: the HTTP client. One object owns one libcurl easy handle for its whole
// life and resets it between blocking transfers, so connections and TLS sessions carry over. It
// holds the shared settings, the last response (status, headers, body), three progress hooks and
// its own cookie jar. Transfer failures come back as libcurl result codes, never as exceptions;
// an HTTP error status is a successful transfer. One thread at a time; not copyable.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/export.hpp"
#include "vesk/http/auth.hpp"
#include "vesk/http/cookie.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/http/headers.hpp"
#include "vesk/http/ip_version.hpp"
#include "vesk/http/proxy.hpp"
#include "vesk/http/request_kind.hpp"
#include "vesk/http/trace.hpp"
#include "vesk/http/transfer_result.hpp"
#include "vesk/text/istring.hpp"

namespace vesk::http {

// Redirects followed in a row before the last response is taken as the result: far above any
// legitimate chain, low enough that a redirect loop ends quickly.
inline constexpr unsigned max_redirects = 50;

// The only schemes a transfer may speak, also after a redirect: no local files, no other services.
inline constexpr const char* allowed_protocols = "http,https";

// Answers asking for authentication within one request before the last is taken as the answer,
// counted apart for the service (401) and the proxy (407, to the tunnel request): the first
// challenge, a stale nonce or NTLM's second step answered once, and one to spare. A peer that
// calls every nonce stale, or sends NTLM's challenge again to its answer, would otherwise be
// asked again at once, thousands of times a second.
inline constexpr unsigned max_auth_rounds = 3;

// Time-out windows while timeouts are on: a connection must be made within the connect window,
// and a transfer that stays below low_speed_limit bytes per second for the low-speed window is
// given up. The defaults let a slow link through and still end a dead one within half a minute.
inline constexpr std::chrono::seconds default_connect_timeout{30};
// The low-speed window a new session has.
inline constexpr std::chrono::seconds default_low_speed_window{30};
// Bytes per second below which a transfer counts as stalled.
inline constexpr long low_speed_limit = 64;

// Bytes of a response body kept in memory by default: the answers a caller reads and the reports
// it shows need kilobytes, and a body of any length must not grow the process.
inline constexpr std::size_t default_max_body_in_memory = 64 * 1024;

// Bytes of a body read and discarded past the kept prefix before the session stops reading it: a
// moderately long answer still leaves the connection fit for the next request, a longer one costs
// more to drain than a new connection.
inline constexpr std::uint64_t max_body_discarded = 1024 * 1024;

// An HTTP client on one libcurl easy handle, with its settings, last response and cookie jar.
class VESK_API session {
  public:
    // Called with (total, now) byte counts; an upload hook sees positions in the whole file.
    using progress_hook = std::function<void(std::uint64_t total, std::uint64_t now)>;
    // Returning true aborts the running transfer with CURLE_ABORTED_BY_CALLBACK.
    using cancel_hook = std::function<bool()>;

    // An empty user agent sends no User-Agent header; a non-empty cookie file is loaded now and
    // written back, session cookies included, when the session is destroyed.
    session(const std::string& user_agent, const std::string& cookie_file, bool follow_redirects,
            bool timeouts, bool verbose);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Settings shared by every transfer. An empty user name sets no authentication at all. A
    // request is refused with transfer_code::bad_setting, and nothing is sent, while the user
    // name, the password, the user agent or one of the caller's headers holds a CR, LF or NUL:
    // such a byte would end the header line and let the rest pass for headers of its own.
    void set_credentials(vesk::http::auth kind, const std::string& user,
                         const std::string& password);
    // The address family host names resolve to.
    [[nodiscard]] vesk::http::ip_version ip_version() const { return ip_version_; }
    // Sets the address family host names resolve to.
    void set_ip_version(vesk::http::ip_version version) { ip_version_ = version; }
    // Whether libcurl's protocol trace is on.
    [[nodiscard]] bool verbose() const { return verbose_; }
    // Switches the protocol trace on the standard error stream on or off; credentials never show
    // in it.
    void set_verbose(bool on) { verbose_ = on; }
    // Whether redirects are followed (at most max_redirects in a row).
    [[nodiscard]] bool follow_redirects() const { return follow_redirects_; }
    // Sets whether redirects are followed.
    void set_follow_redirects(bool on) { follow_redirects_ = on; }
    // Whether the connect and low-speed windows apply.
    [[nodiscard]] bool timeouts() const { return timeouts_; }
    // Sets whether the connect and low-speed windows apply; off, a transfer waits without end.
    void set_timeouts(bool on) { timeouts_ = on; }
    // The windows applied while timeouts() is on; a window below a second is taken as one second
    // (libcurl would read 0 as its own default, or as no stall check at all).
    [[nodiscard]] std::chrono::seconds connect_timeout() const { return connect_timeout_; }
    // Sets the time a connection may take to be made.
    void set_connect_timeout(std::chrono::seconds window) { connect_timeout_ = window; }
    // The time a transfer may stay below low_speed_limit before it is given up.
    [[nodiscard]] std::chrono::seconds low_speed_window() const { return low_speed_window_; }
    // Sets the time a transfer may stay below low_speed_limit.
    void set_low_speed_window(std::chrono::seconds window) { low_speed_window_ = window; }
    // The User-Agent header's value; empty: none is sent.
    [[nodiscard]] std::string user_agent() const { return user_agent_; }
    // Sets the User-Agent header's value; empty sends none.
    void set_user_agent(const std::string& text) { user_agent_ = text; }
    // Stores the path only: nothing is loaded now; the jar is saved there at destruction.
    void set_cookie_file(const std::string& path) { cookie_file_ = path; }
    // The download speed cap in bytes per second; -1: none.
    [[nodiscard]] std::int64_t max_download_speed() const { return max_download_speed_; }
    // Caps the download speed, in bytes per second; -1 removes the cap.
    void set_max_download_speed(std::int64_t bytes_per_second) {
        max_download_speed_ = bytes_per_second;
    }
    // The upload speed cap in bytes per second; -1: none.
    [[nodiscard]] std::int64_t max_upload_speed() const { return max_upload_speed_; }
    // Caps the upload speed, in bytes per second; -1 removes the cap.
    void set_max_upload_speed(std::int64_t bytes_per_second) {
        max_upload_speed_ = bytes_per_second;
    }
    // The prefix of a response body kept in memory; the rest is counted and discarded, and a body
    // that goes on past max_body_discarded more is not read to its end (the transfer still
    // succeeds with the status, headers and prefix). Downloads to a file are not limited.
    [[nodiscard]] std::size_t max_body_in_memory() const { return max_body_in_memory_; }
    // Sets the prefix of a response body kept in memory.
    void set_max_body_in_memory(std::size_t bytes) { max_body_in_memory_ = bytes; }

    // Hooks are copied in; an empty function removes one. They run inside the transfer and must
    // not start another transfer on this session. An exception thrown by a hook aborts the
    // transfer and reaches the caller of the request operation.
    void set_download_progress(const progress_hook& hook) { download_progress_ = hook; }
    // Sets the hook told of an upload's progress.
    void set_upload_progress(const progress_hook& hook) { upload_progress_ = hook; }
    // Sets the hook asked during every transfer whether to abort it.
    void set_cancel_check(const cancel_hook& hook) { cancel_check_ = hook; }

    // Extra trust anchors (DER certificates) loaded after the built-in roots into every new TLS
    // context; none by default. Clearing them also drops the easy handle, so that no connection
    // or TLS session verified under the wider set is reused.
    void add_trust_anchor(std::string der) { extra_anchors_.push_back(std::move(der)); }
    // Removes the extra trust anchors, and with them the handle and its connections.
    void clear_trust_anchors();

    // The last transfer. response_code is 0 when libcurl has none; effective_url is libcurl's
    // text, valid until the next transfer, or null.
    [[nodiscard]] long response_code() const;
    // The URL the last transfer ended at, after its redirects; null when there is none.
    [[nodiscard]] const char* effective_url() const;
    // The proxy's answer to the tunnel request (CONNECT) of the last transfer: its status (0 when
    // none was made or answered), and the authentication schemes its Proxy-Authenticate headers
    // offered ("Basic", "Digest", ...), each once, in the order they came.
    [[nodiscard]] long proxy_response_code() const;
    // The schemes the proxy's Proxy-Authenticate headers offered in the last transfer.
    [[nodiscard]] std::vector<std::string> proxy_auth_schemes() const;
    // The proxy setting the last request was refused for with transfer_code::bad_setting, nothing
    // sent to the proxy nor around it: where it was named and what is wrong with it.
    struct unusable_proxy_setting {
        // The environment variable; empty: the system's settings.
        std::string source;
        // What is wrong with it.
        proxy_problem problem = proxy_problem::none;
    };
    // The proxy setting the last request was refused for; nothing when it was not.
    [[nodiscard]] const std::optional<unusable_proxy_setting>& unusable_proxy() const {
        return unusable_proxy_;
    }
    // End position of the output file after the last download; 0 until one has run.
    [[nodiscard]] std::uint64_t download_position() const { return download_position_; }
    // Body bytes of the last response left out of memory: those discarded, or, when the session
    // stopped reading, all that the response announced beyond the kept prefix (at least those
    // discarded when it announced no length).
    [[nodiscard]] std::uint64_t response_body_omitted() const { return body_omitted_; }
    // While an upload runs (from inside its progress hook): the bytes handed to the connection
    // that the peer has not acknowledged yet, so that the reported position minus these is what
    // the peer holds. Nothing when no connection is open or the system cannot tell.
    [[nodiscard]] std::optional<std::uint64_t> unacknowledged_bytes() const;
    // After a transfer that ended with transfer_code::read_error: the system's error number of
    // the upload file's failed read, or 0 when the file only delivered fewer bytes.
    [[nodiscard]] int upload_read_error() const { return upload_read_error_; }
    // Every header line of the last transfer: those of the answers before the final one (an
    // authentication challenge, a 100 Continue, a 103) and the trailer of a chunked body too,
    // later values replacing earlier ones. For showing what arrived.
    [[nodiscard]] headers& response_headers() { return response_headers_; }
    // Every header line of the last transfer, for reading.
    [[nodiscard]] const headers& response_headers() const { return response_headers_; }
    // The header lines of the final answer of the last transfer alone, its trailer left out: what
    // a decision about that answer reads. A trailer comes after the body and passes through
    // whatever relays it; it decides nothing and sets no cookie.
    [[nodiscard]] const headers& final_response_headers() const { return final_headers_; }

    // The session's cookie jar, which every request reads and every answer feeds.
    [[nodiscard]] cookie_jar& cookies() { return jar_; }
    // Reads a cookie file into the jar; false when the file cannot be read.
    bool load_cookies(const std::string& path);
    // Stores a cookie in the jar, as cookie_jar::store does.
    void add_cookie(const cookie& c);
    // Removes every cookie from the jar.
    void clear_cookies();

    // "Connection Busy" for -1 (no easy handle), else libcurl's text for the code.
    [[nodiscard]] static const char* error_text(int code);
    // Closes the handle and its connections and forgets the last response; the next transfer
    // creates a new handle.
    void reset();

    // Request operations; each blocks until the transfer and the redirects it follows have
    // ended. The request header collection must stay alive and unchanged during the call.
    [[nodiscard]] int head(const std::string& url, headers& request_headers);
    // GET; the result holds the body.
    transfer_result get(const std::string& url, headers& request_headers);
    // An empty text is sent as a plain GET without a body.
    transfer_result post(const std::string& url, const std::string& data, headers& request_headers);
    // PUT of a text.
    transfer_result put(const std::string& url, const std::string& data, headers& request_headers);
    // PUT of a file; an empty or unreadable path sends a PUT without a body. The length sent is
    // the file's size when the transfer began: a file that delivers fewer bytes ends the transfer
    // at once with transfer_code::read_error, and bytes it gained are not sent.
    transfer_result put_file(const std::string& url, const std::string& path,
                             headers& request_headers);
    // PUT of the bytes from `offset` to the end; libcurl adds the matching Content-Range.
    transfer_result put_file(const std::string& url, const std::string& path, std::uint64_t offset,
                             headers& request_headers);
    // DELETE.
    transfer_result remove(const std::string& url, headers& request_headers);
    // HEAD with redirects followed; `body` holds the final URL (the one passed in when the
    // transfer failed).
    transfer_result resolve(const std::string& url, headers& request_headers);

    // Downloads append the response body to `file_name`, continuing a file that already holds
    // bytes from its end and a broken transfer while the server offers byte ranges. An output
    // file that cannot be opened gives CURLE_FAILED_INIT.
    [[nodiscard]] int download_get(const std::string& file_name, const std::string& url,
                                   headers& request_headers);
    // POST of a text, the response body appended to `file_name`.
    [[nodiscard]] int download_post(const std::string& file_name, const std::string& url,
                                    const std::string& data, headers& request_headers);
    // PUT of the file at `path`, the response body appended to `file_name`.
    [[nodiscard]] int download_put(const std::string& file_name, const std::string& url,
                                   const std::string& path, headers& request_headers);
    // DELETE, the response body appended to `file_name`.
    [[nodiscard]] int download_remove(const std::string& file_name, const std::string& url,
                                      headers& request_headers);

  private:
    // The libcurl easy handle (a CURL*), kept opaque so that this header needs no libcurl.
    struct easy_cleanup {
        void operator()(void* handle) const noexcept;
    };
    using easy_handle = std::unique_ptr<void, easy_cleanup>;

    // One request as the caller made it, or as a redirect repeats it. The texts and the header
    // collection belong to the caller and outlive the transfer.
    struct request {
        request_kind kind = request_kind::get;
        std::string url;
        // The text of a post or put_data, the file path of a put_file; empty: no body.
        std::string_view body_source;
        headers* request_headers = nullptr;
        // Null: the response body goes to memory.
        std::FILE* output = nullptr;
        // Where a file upload starts; a repeated request starts from 0.
        std::uint64_t start_offset = 0;
    };

    // Where a redirect chain has got to: credentials go only to the origin of the request the
    // caller made.
    struct redirect_state {
        std::optional<std::string> origin;
        unsigned hops = 0;
    };

    // The file a put_file sends, open for the length of one transfer.
    struct upload_source;

    // One transfer of a request the caller made (redirects followed per the session's rule).
    int perform(const request& r);
    int perform_hop(const request& r, const redirect_state& chain);
    int follow_redirect(const request& r, const redirect_state& chain, int result);
    int download(request_kind kind, const std::string& file_name, const std::string& url,
                 const std::string& body_source, headers& request_headers);
    transfer_result memory_result(int code) const { return {code, body_}; }
    void drop_handle() { handle_.reset(); }

    // The libcurl options of one transfer, group by group, on the freshly reset handle.
    void set_protocol_and_security_options();
    // True when a body goes out; a file body stays open in `upload` until the transfer ends.
    bool set_method_and_body_options(const request& r, upload_source& upload);
    void set_auth_and_cookie_options(const request& r, const redirect_state& chain);
    void set_limit_and_timeout_options();
    void set_output_and_hook_options(const request& r, bool sends_body);
    // The result of a transfer: libcurl's, or what the session's callbacks meant by ending it
    // (a shrunk upload file, the last authentication answer, a body not read to its end).
    // Closes the upload file and rethrows what a callback caught.
    int session_ending(int result, upload_source& upload);
    // Forgets the last response: headers, body and what was left out of it.
    void clear_response();
    // Counts an answer that asks for authentication when its headers have ended; false (end the
    // transfer) at max_auth_rounds of them.
    bool end_of_headers();
    // Whether the last transfer sent its request (or had the proxy answer its tunnel request).
    [[nodiscard]] bool request_went_out() const;
    // No setting or header of the request would put a line break into a request header.
    [[nodiscard]] bool settings_fit_header_lines(const request& r) const;

    // libcurl callbacks; `user` is the session.
    static std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user);
    static int bridge_progress(void* user, double download_total, double download_now,
                               double upload_total, double upload_now);

    progress_hook download_progress_;
    progress_hook upload_progress_;
    cancel_hook cancel_check_;
    std::uint64_t download_position_ = 0;
    std::uint64_t upload_offset_ = 0;
    std::int64_t max_download_speed_ = -1;
    std::int64_t max_upload_speed_ = -1;
    easy_handle handle_;
    std::string user_agent_;
    std::string body_;
    std::size_t max_body_in_memory_ = default_max_body_in_memory;
    std::uint64_t body_omitted_ = 0;
    int upload_read_error_ = 0;
    // The body writer stopped reading an overlong body (libcurl then ends with a write error).
    bool body_cut_short_ = false;
    // Answers of the running transfer that asked for authentication (the service's, the
    // proxy's), and the status of the one at which the header receiver ended the transfer
    // (max_auth_rounds of either kind); 0 while it has not.
    unsigned auth_rounds_ = 0;
    unsigned proxy_auth_rounds_ = 0;
    long auth_rounds_exhausted_ = 0;
    // The status of the answer whose header lines are arriving, and whether its header block has
    // ended: a header line after that belongs to the trailer of its chunked body.
    long answer_status_ = 0;
    bool header_block_ended_ = false;
    std::optional<unusable_proxy_setting> unusable_proxy_;
    std::string cookie_file_;
    std::string user_;
    std::string password_;
    headers response_headers_;
    headers final_headers_;
    cookie_jar jar_;
    bool follow_redirects_ = false;
    bool timeouts_ = false;
    std::chrono::seconds connect_timeout_ = default_connect_timeout;
    std::chrono::seconds low_speed_window_ = default_low_speed_window;
    bool verbose_ = false;
    vesk::http::auth auth_ = vesk::http::auth::none;
    vesk::http::ip_version ip_version_ = vesk::http::ip_version::any;
    std::vector<std::string> extra_anchors_;
    // The verbose trace, with the lines libcurl has not yet completed.
    transfer_trace trace_;
    // An exception a callback caught inside libcurl, rethrown once the transfer has returned.
    std::exception_ptr callback_failure_;
};

}  // namespace vesk::http
