// The progress bridge uses libcurl's four-double progress callback, which newer libcurl headers
// mark as deprecated; the session keeps that form on purpose.
#define CURL_DISABLE_DEPRECATION 1

#include "vesk/http/session.hpp"

#include <curl/curl.h>
#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "vesk/http/detail/libcurl_url.hpp"
#include "vesk/http/detail/proxy_options.hpp"
#include "vesk/http/detail/trust_store.hpp"
#include "vesk/http/trace.hpp"
#include "vesk/platform/file.hpp"
#include "vesk/platform/socket_backlog.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/text/string_helpers.hpp"
#include "vesk/text/trim.hpp"
#include "vesk/url/url.hpp"

namespace vesk::http {

namespace {

// libcurl values of auth and ip_version, indexed by the enumeration's number. A value outside
// a table acts as its first entry: no authentication, no address-family option.
constexpr std::array<unsigned long, 3> curl_auth_values = {CURLAUTH_NONE, CURLAUTH_BASIC,
                                                           CURLAUTH_DIGEST};
constexpr std::array<long, 3> curl_ip_values = {CURL_IPRESOLVE_WHATEVER, CURL_IPRESOLVE_V4,
                                                CURL_IPRESOLVE_V6};

template <class Table, class Enum>
auto table_value(const Table& table, Enum value) {
    const auto index = static_cast<std::size_t>(value);
    return index < table.size() ? table[index] : table[0];
}

// A time-out window as libcurl takes it: whole seconds in a long, at least one.
long window_seconds(std::chrono::seconds window) {
    using rep = std::chrono::seconds::rep;
    return static_cast<long>(
        std::clamp<rep>(window.count(), 1, static_cast<rep>(std::numeric_limits<long>::max())));
}

// Receive buffer of every transfer: the size the curl command-line tool uses, which takes a
// quarter of libcurl's default number of reads for a large download.
constexpr long receive_buffer_bytes = 100 * 1024;

// Upload buffer of a file sent: the largest libcurl takes. Each fill is one read of the file
// and one turn of libcurl's loop (a poll, a progress report), where its default of 64 KiB takes
// 32 of each per MiB.
constexpr long upload_buffer_bytes = 2 * 1024 * 1024;

// "Connection Busy" stands for the -1 of a transfer that had no easy handle.
constexpr int no_handle = -1;

// libcurl's figures are doubles; negative or NaN gives 0, values past the range saturate.
std::uint64_t to_count(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    constexpr double limit = 18446744073709551616.0;  // 2^64
    if (value >= limit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// Appends a response body to an output file for CURLOPT_WRITEFUNCTION.
std::size_t write_file(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// libcurl's debug callback in its own types, handing each piece to the session's trace.
int trace_callback(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size,
                   void* trace) {
    trace_kind kind = trace_kind::note;
    switch (type) {
        case CURLINFO_TEXT:
            kind = trace_kind::note;
            break;
        case CURLINFO_HEADER_IN:
            kind = trace_kind::header_in;
            break;
        case CURLINFO_HEADER_OUT:
            kind = trace_kind::header_out;
            break;
        default:
            // Like libcurl's own trace: no body data.
            return 0;
    }
    try {
        static_cast<transfer_trace*>(trace)->write(kind, std::string_view(data, size));
    } catch (...) {
        // Out of memory: the trace line is lost, the transfer goes on.
    }
    return 0;
}

// The named result codes are libcurl's.
static_assert(transfer_code::ok == CURLE_OK);
static_assert(transfer_code::unsupported_protocol == CURLE_UNSUPPORTED_PROTOCOL);
static_assert(transfer_code::failed_init == CURLE_FAILED_INIT);
static_assert(transfer_code::malformed_url == CURLE_URL_MALFORMAT);
static_assert(transfer_code::not_built_in == CURLE_NOT_BUILT_IN);
static_assert(transfer_code::unreadable_answer == CURLE_WEIRD_SERVER_REPLY);
static_assert(transfer_code::peer_not_trusted == CURLE_PEER_FAILED_VERIFICATION);
static_assert(transfer_code::out_of_memory == CURLE_OUT_OF_MEMORY);
static_assert(transfer_code::unknown_option == CURLE_UNKNOWN_OPTION);
static_assert(transfer_code::partial_file == CURLE_PARTIAL_FILE);
static_assert(transfer_code::read_error == CURLE_READ_ERROR);
static_assert(transfer_code::timed_out == CURLE_OPERATION_TIMEDOUT);
static_assert(transfer_code::aborted_by_callback == CURLE_ABORTED_BY_CALLBACK);
static_assert(transfer_code::bad_setting == CURLE_BAD_FUNCTION_ARGUMENT);
static_assert(transfer_code::no_handle == no_handle);

}  // namespace

void session::easy_cleanup::operator()(void* handle) const noexcept {
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

struct session::upload_source {
    vesk::platform::file_handle file;
    // The file's size when the transfer began: the length announced to the server.
    std::int64_t size = -1;
    // Where the next read starts.
    std::int64_t position = 0;
    // The file ended before the announced length, or could not be read.
    bool failed = false;
    // The system's error of a read that failed; 0 when the file only ended early.
    int error = 0;

    // Opens the file and reads its size; false (and nothing held) when either fails.
    bool open(const std::string& path) {
        file = vesk::platform::open_file(path, "rb");
        // libcurl's buffer takes the bytes straight from the file: a stream buffer would only
        // add a copy (a stream left buffered still reads right). Chosen before the first seek,
        // as setvbuf requires.
        if (file) {
            static_cast<void>(std::setvbuf(file.get(), nullptr, _IONBF, 0));
        }
        if (file && vesk::platform::seek_file(file.get(), 0, SEEK_END)) {
            size = vesk::platform::tell_file(file.get());
        }
        if (size >= 0 && vesk::platform::seek_file(file.get(), 0, SEEK_SET)) {
            return true;
        }
        file.reset();
        return false;
    }

    // CURLOPT_READFUNCTION; `self` is the upload_source.
    static std::size_t read(char* data, std::size_t size, std::size_t count, void* self) {
        auto* const u = static_cast<upload_source*>(self);
        // Never past the announced length: bytes the file gained since would be taken for the
        // start of the next request on the connection.
        const std::uint64_t left =
            u->size > u->position ? static_cast<std::uint64_t>(u->size - u->position) : 0;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
        if (wanted == 0) {
            return 0;
        }
        const std::size_t got = std::fread(data, 1, wanted, u->file.get());
        u->position += static_cast<std::int64_t>(got);
        if (got == 0) {
            // The file shrank (or broke) under the transfer: end it now rather than leave the
            // server waiting for bytes that will never come. perform reports CURLE_READ_ERROR.
            u->failed = true;
            u->error = std::ferror(u->file.get()) != 0 ? errno : 0;
            return CURL_READFUNC_ABORT;
        }
        return got;
    }

    // CURLOPT_SEEKFUNCTION, a 64-bit seek (a resumed or repeated upload).
    static int seek(void* self, curl_off_t offset, int origin) {
        auto* const u = static_cast<upload_source*>(self);
        if (!vesk::platform::seek_file(u->file.get(), offset, origin)) {
            return CURL_SEEKFUNC_FAIL;
        }
        u->position = vesk::platform::tell_file(u->file.get());
        return u->position >= 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }
};

session::session(const std::string& user_agent, const std::string& cookie_file,
                 bool follow_redirects, bool timeouts, bool verbose)
    : handle_(static_cast<void*>(curl_easy_init())),
      user_agent_(user_agent),
      follow_redirects_(follow_redirects),
      timeouts_(timeouts),
      verbose_(verbose) {
    cookie_file_ = cookie_file;
    if (!cookie_file_.empty()) {
        // A missing or unreadable file leaves the jar empty.
        static_cast<void>(jar_.load(cookie_file_));
    }
}

session::~session() {
    drop_handle();
    response_headers_.clear();
    body_.clear();
    if (!cookie_file_.empty()) {
        try {
            static_cast<void>(jar_.save(cookie_file_, true));
        } catch (...) {
            // Out of memory while writing: the file keeps what was written; a destructor
            // must not throw.
        }
    }
}

void session::set_credentials(vesk::http::auth kind, const std::string& user,
                              const std::string& password) {
    auth_ = kind;
    user_ = user;
    password_ = password;
}

void session::clear_trust_anchors() {
    extra_anchors_.clear();
    drop_handle();
}

long session::response_code() const {
    long code = 0;
    if (!handle_ || curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        return 0;
    }
    return code;
}

std::optional<std::uint64_t> session::unacknowledged_bytes() const {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (!handle_ || curl_easy_getinfo(handle_.get(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD) {
        return std::nullopt;
    }
    return vesk::platform::unacknowledged_bytes(static_cast<vesk::platform::socket_handle>(socket));
}

const char* session::effective_url() const {
    char* text = nullptr;
    if (!handle_ || curl_easy_getinfo(handle_.get(), CURLINFO_EFFECTIVE_URL, &text) != CURLE_OK) {
        return nullptr;
    }
    return text;
}

bool session::load_cookies(const std::string& path) {
    return jar_.load(path);
}

void session::add_cookie(const cookie& c) {
    jar_.store(c);
}

void session::clear_cookies() {
    jar_.clear();
}

const char* session::error_text(int code) {
    if (code == no_handle) {
        return "Connection Busy";
    }
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

void session::reset() {
    drop_handle();
    clear_response();
}

void session::clear_response() {
    response_headers_.clear();
    final_headers_.clear();
    body_.clear();
    body_omitted_ = 0;
    body_cut_short_ = false;
    auth_rounds_ = 0;
    proxy_auth_rounds_ = 0;
    auth_rounds_exhausted_ = 0;
    answer_status_ = 0;
    header_block_ended_ = false;
    unusable_proxy_.reset();
}

int session::perform(const request& r) {
    unusable_proxy_.reset();
    if (!settings_fit_header_lines(r)) {
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    return perform_hop(r, redirect_state{detail::origin_of(r.url), 0});
}

// Refused rather than cleaned: a value with a line break in it is never what was meant (a
// credentials file read with the wrong line ends, a header pasted whole), and sending a value
// other than the one given, such as a shortened password, would fail later and less clearly.
bool session::settings_fit_header_lines(const request& r) const {
    constexpr std::string_view line_breakers("\r\n\0", 3);
    const auto clean = [&](std::string_view text) {
        return text.find_first_of(line_breakers) == std::string_view::npos;
    };
    if (!clean(user_agent_) || (!user_.empty() && (!clean(user_) || !clean(password_)))) {
        return false;
    }
    for (const auto& [name, value] : r.request_headers->entries()) {
        if (!clean(std::string_view(name.data(), name.size())) || !clean(value)) {
            return false;
        }
    }
    return true;
}

int session::perform_hop(const request& r, const redirect_state& chain) {
    upload_offset_ = r.start_offset;
    if (handle_) {
        curl_easy_reset(handle_.get());
    } else {
        handle_.reset(curl_easy_init());
        if (!handle_) {
            return no_handle;
        }
    }
    // Also after a new handle: the one before may have been dropped with a response held.
    clear_response();

    // Checked for every hop: a redirect may lead to a host that the proxy setting covers.
    const proxy_choice proxy = choose_proxy(r.url);
    if (proxy.problem != proxy_problem::none) {
        unusable_proxy_ = unusable_proxy_setting{proxy.source, proxy.problem};
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    set_protocol_and_security_options();
    detail::set_proxy_options(handle_.get(), proxy);
    set_auth_and_cookie_options(r, chain);
    upload_source upload;
    const bool sends_body = set_method_and_body_options(r, upload);
    set_limit_and_timeout_options();
    set_output_and_hook_options(r, sends_body);

    const int result = session_ending(curl_easy_perform(handle_.get()), upload);

    // A redirect answer to a download that asked for a range carries no range; libcurl then
    // stops before the body with CURLE_RANGE_ERROR, and the redirect is still followed.
    if (follow_redirects_ &&
        (result == CURLE_OK || (result == CURLE_RANGE_ERROR && r.output != nullptr))) {
        return follow_redirect(r, chain, result);
    }
    return result;
}

// libcurl's result, except where a callback of the session ended the transfer on purpose.
int session::session_ending(int result, upload_source& upload) {
    upload.file.reset();
    upload_read_error_ = upload.error;
    if (callback_failure_) {
        std::rethrow_exception(std::exchange(callback_failure_, nullptr));
    }
    if (upload.failed && result == CURLE_ABORTED_BY_CALLBACK) {
        return CURLE_READ_ERROR;
    }
    if (result == CURLE_WRITE_ERROR && auth_rounds_exhausted_ != 0) {
        // The last authentication answer is the answer: the request was refused; by the proxy,
        // it is a tunnel that could not be made, as libcurl reports a refused tunnel.
        return auth_rounds_exhausted_ == 407 && proxy_response_code() == 407 ? CURLE_RECV_ERROR
                                                                             : CURLE_OK;
    }
    if ((result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_OUT_OF_MEMORY) &&
        request_went_out()) {
        // libcurl gives these codes also to answers it cannot read (no status line, a status
        // past 999, a header line past its limit): the peer's fault, not the request's.
        return CURLE_WEIRD_SERVER_REPLY;
    }
    if (result == CURLE_WRITE_ERROR && body_cut_short_) {
        // The session stopped reading: the answer is complete as far as it is kept, and the
        // announced length (when there is one) says what was left out.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0 && static_cast<std::uint64_t>(announced) > body_.size()) {
            body_omitted_ = static_cast<std::uint64_t>(announced) - body_.size();
        }
        return CURLE_OK;
    }
    return result;
}

// HTTP/1.1, certificate checks against the built-in roots (and the session's extra anchors)
// only, and no scheme but http and https, also after a redirect.
void session::set_protocol_and_security_options() {
    CURL* const h = handle_.get();
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // libcurl sends with MSG_NOSIGNAL (or SO_NOSIGPIPE) and resolves names on a thread of its
    // own, so it needs no signals; without this it would install and restore a SIGPIPE handler
    // around every turn of its loop, two system calls each time.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &detail::trust_store_callback);
    if (!extra_anchors_.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&extra_anchors_));
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The built-in roots are the whole trust store: no CA file or directory, whatever the
    // libcurl build defaults to or SSL_CERT_FILE / SSL_CERT_DIR say.
    curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#if LIBCURL_VERSION_NUM >= 0x075700
    // libcurl would otherwise share one certificate store between the connections of a handle,
    // and the roots the callback adds would pile up in it.
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed_protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, allowed_protocols);
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
}

void session::set_auth_and_cookie_options(const request& r, const redirect_state& chain) {
    CURL* const h = handle_.get();
    if (!user_.empty() && chain.origin && detail::origin_of(r.url) == chain.origin) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, table_value(curl_auth_values, auth_));
        curl_easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
    }
    // Our own cookie engine decides what is sent; libcurl's stays off. The jar sees the URL as
    // libcurl normalises it, so that both agree on the host ("http://a?@b/" goes to a, not b);
    // a URL libcurl cannot parse is never sent and gets no cookies. No cookie is a null text:
    // libcurl would send an empty text as an empty "Cookie:" header. libcurl copies the text.
    const std::optional<std::string> jar_url = detail::normalised_url(r.url);
    const std::string cookie_text = jar_url ? jar_.cookie_header(vesk::url(*jar_url)) : "";
    curl_easy_setopt(h, CURLOPT_COOKIE, cookie_text.empty() ? nullptr : cookie_text.c_str());
}

// The method, the caller's headers, the URL and the request body: a text sent in place, or a
// file from the start offset.
bool session::set_method_and_body_options(const request& r, upload_source& upload) {
    CURL* const h = handle_.get();
    if (!user_agent_.empty()) {
        curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
    }
    switch (r.kind) {
        case request_kind::head:
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            break;
        case request_kind::remove:
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        case request_kind::put_file:
        case request_kind::put_data:
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        case request_kind::get:
        case request_kind::post:
            break;
    }
    if (!r.request_headers->entries().empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, r.request_headers->list());
    }
    curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());

    if (r.body_source.empty()) {
        return false;
    }
    if (r.kind == request_kind::post || r.kind == request_kind::put_data) {
        // libcurl sends the caller's text in place; it outlives the transfer.
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body_source.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(r.body_source.size()));
        return true;
    }
    // An unreadable file is no error: the request goes out without a body.
    if (!upload.open(std::string(r.body_source))) {
        return false;
    }
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_bytes);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &upload_source::read);
    curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(&upload));
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.size));
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &upload_source::seek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, static_cast<void*>(&upload));
    if (r.start_offset > 0) {
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(r.start_offset));
    }
    return true;
}

void session::set_limit_and_timeout_options() {
    CURL* const h = handle_.get();
    if (timeouts_) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, window_seconds(connect_timeout_));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, low_speed_limit);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, window_seconds(low_speed_window_));
    }
    if (ip_version_ != vesk::http::ip_version::any) {
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, table_value(curl_ip_values, ip_version_));
    }
    if (max_download_speed_ != -1) {
        curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE,
                         static_cast<curl_off_t>(max_download_speed_));
    }
    if (max_upload_speed_ != -1) {
        curl_easy_setopt(h, CURLOPT_MAX_SEND_SPEED_LARGE,
                         static_cast<curl_off_t>(max_upload_speed_));
    }
}

// The trace, the progress hooks, the header receiver and where the response body goes.
void session::set_output_and_hook_options(const request& r, bool sends_body) {
    CURL* const h = handle_.get();
    if (verbose_) {
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        // libcurl's own trace would show credentials in the clear.
        trace_.clear();
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &trace_callback);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, static_cast<void*>(&trace_));
    }
    if (download_progress_ || upload_progress_ || cancel_check_) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_PROGRESSFUNCTION, &bridge_progress);
        curl_easy_setopt(h, CURLOPT_PROGRESSDATA, static_cast<void*>(this));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &receive_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(this));

    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    if (r.output != nullptr) {
        std::int64_t end = -1;
        if (vesk::platform::seek_file(r.output, 0, SEEK_END)) {
            end = vesk::platform::tell_file(r.output);
        }
        // Only a request without a body asks for the rest of the resource: for one with a body
        // libcurl takes the resume position as an upload offset, dropping the start of the
        // body (or reading it from standard input). Its answer is appended to the file.
        if (end > 0 && !sends_body) {
            curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(end));
        }
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_file);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(r.output));
    } else {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(this));
    }
}

std::size_t session::write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<session*>(user);
    const std::size_t bytes = size * count;
    try {
        const std::size_t room = self->max_body_in_memory_ > self->body_.size()
                                     ? self->max_body_in_memory_ - self->body_.size()
                                     : 0;
        const std::size_t kept = std::min(bytes, room);
        self->body_.append(data, kept);
        self->body_omitted_ += bytes - kept;
        if (self->body_omitted_ > max_body_discarded) {
            // A short count ends the transfer; perform takes it as the end of the answer.
            self->body_cut_short_ = true;
            return 0;
        }
    } catch (...) {
        // A short count makes libcurl stop with CURLE_WRITE_ERROR; the failure is rethrown.
        self->callback_failure_ = std::current_exception();
        return 0;
    }
    return bytes;
}

bool session::request_went_out() const {
    long sent = 0;
    return proxy_response_code() != 0 ||
           (curl_easy_getinfo(handle_.get(), CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0);
}

namespace {

// The status of a status line ("HTTP/1.1 407 ..."): the number after the first space.
long status_of(const std::string& line) {
    const std::size_t space = line.find(' ');
    long status = 0;
    for (std::size_t at = space + 1; space != std::string::npos && at < line.size() &&
                                     vesk::is_ascii_digit(line[at]) && status < 1000;
         ++at) {
        status = status * 10 + (line[at] - '0');
    }
    return status;
}

}  // namespace

std::size_t session::receive_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<session*>(user);
    const std::size_t bytes = size * count;
    try {
        const std::string line(data, bytes);
        // Each answer of the transfer begins with its status line: the headers of an answer
        // before it are no part of the next one. A header name never holds a '/'.
        const bool status_line = vesk::starts_with(line, "HTTP/");
        if (status_line) {
            self->final_headers_.clear();
            self->answer_status_ = status_of(line);
            self->header_block_ended_ = false;
        }
        const std::size_t colon = line.find(':');
        // Status lines and the blank line that ends the block hold no colon.
        if (colon == std::string::npos) {
            if ((line == "\r\n" || line == "\n") && !self->header_block_ended_) {
                // What comes after the block, before another status line, is a trailer.
                self->header_block_ended_ = true;
                return self->end_of_headers() ? bytes : 0;
            }
            return bytes;
        }
        const vesk::istring name = vesk::to_istring(vesk::left_of(line, colon));
        std::string value = vesk::right_of(line, colon);
        vesk::trim(value);
        self->response_headers_.set(name, value);
        // A trailer is shown with the answer, and no more: it arrives after the body, where
        // anyone who can append to the body can add one, and a cache or proxy may drop it.
        if (self->header_block_ended_) {
            return bytes;
        }
        // A status line with a colon in its reason stays in the whole collection, as it always
        // has, but is no header of the answer.
        if (!status_line) {
            self->final_headers_.set(name, value);
        }

        // The prefix test covers Set-Cookie2 as well. The effective URL is libcurl's normalised
        // form of the request URL, so the cookie is filed under the host that answered.
        if (vesk::starts_with(name, "Set-Cookie")) {
            char* effective = nullptr;
            if (curl_easy_getinfo(self->handle_.get(), CURLINFO_EFFECTIVE_URL, &effective) ==
                    CURLE_OK &&
                effective != nullptr) {
                self->jar_.set_cookie(vesk::url(effective), vesk::to_istring(line));
            }
        }
    } catch (...) {
        // Out of memory: abort the transfer (a short count) and rethrow afterwards.
        self->callback_failure_ = std::current_exception();
        return 0;
    }
    return bytes;
}

bool session::end_of_headers() {
    // The status as the line said it: libcurl keeps the tunnel's apart from the response code.
    unsigned* const rounds = answer_status_ == 401   ? &auth_rounds_
                             : answer_status_ == 407 ? &proxy_auth_rounds_
                                                     : nullptr;
    if (rounds == nullptr) {
        return true;
    }
    // libcurl answers a stale nonce, or NTLM's challenge, at once and again, for as long as the
    // peer asks.
    if (++*rounds >= max_auth_rounds) {
        auth_rounds_exhausted_ = answer_status_;
        return false;
    }
    return true;
}

int session::bridge_progress(void* user, double download_total, double download_now,
                             double upload_total, double upload_now) {
    auto* self = static_cast<session*>(user);
    try {
        if (self->download_progress_) {
            self->download_progress_(to_count(download_total), to_count(download_now));
        }
        if (self->upload_progress_) {
            self->upload_progress_(to_count(upload_total) + self->upload_offset_,
                                   to_count(upload_now) + self->upload_offset_);
        }
        if (self->cancel_check_) {
            return self->cancel_check_() ? 1 : 0;
        }
    } catch (...) {
        // A hook's exception must not unwind through libcurl: stop the transfer and let
        // perform rethrow it.
        self->callback_failure_ = std::current_exception();
        return 1;
    }
    return 0;
}

}  // namespace vesk::http
