// The request operations of the session: what each kind sends, the session's own redirect rule
// and the download routine that continues a broken transfer.
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "vesk/http/detail/libcurl_url.hpp"
#include "vesk/http/session.hpp"
#include "vesk/platform/file.hpp"
#include "vesk/text/parse_integer.hpp"

namespace vesk::http {

namespace {

// The end position of an output file, -1 when it cannot be read.
std::int64_t end_position(std::FILE* file) {
    if (!vesk::platform::seek_file(file, 0, SEEK_END)) {
        return -1;
    }
    return vesk::platform::tell_file(file);
}

// The full length of the resource a download asked for: the total of a "bytes a-b/total"
// Content-Range when the answer was a range, else the Content-Length (0 when missing).
std::uint64_t full_length(const headers& response) {
    const std::string range = response.get("Content-Range");
    const std::size_t slash = range.find('/');
    if (range.starts_with("bytes ") && slash != std::string::npos) {
        const std::uint64_t total = vesk::parse_integer<std::uint64_t>(range.substr(slash + 1));
        if (total > 0) {
            return total;
        }
    }
    return vesk::parse_integer<std::uint64_t>(response.get("Content-Length"));
}

// Stream buffer of a download's output file, so that the file is written in few large pieces.
constexpr std::size_t output_buffer_bytes = 1024 * 1024;

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307;
}

}  // namespace

int session::follow_redirect(const request& r, const redirect_state& chain, int result) {
    CURL* const h = handle_.get();
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        !is_followed_redirect(status)) {
        return result;
    }
    // A chain this long is a loop: the last redirect response, body and all, is the result.
    if (chain.hops >= max_redirects) {
        return result;
    }
    if (r.output != nullptr) {
        // The redirect response's body was appended to the file; cut it off again.
        curl_off_t received = 0;
        if (curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK &&
            vesk::platform::seek_file(r.output, -static_cast<std::int64_t>(received), SEEK_CUR)) {
            const std::int64_t position = vesk::platform::tell_file(r.output);
            if (position >= 0) {
                static_cast<void>(
                    vesk::platform::truncate_file(r.output, static_cast<std::uint64_t>(position)));
            }
        }
    }
    char* location = nullptr;
    std::optional<std::string> target;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        // libcurl's text dies with the next transfer on the handle.
        target = location;
    } else if (result == CURLE_RANGE_ERROR) {
        // libcurl ended the transfer at the headers and worked out no redirect target.
        const char* here = effective_url();
        if (here != nullptr && final_headers_.contains("Location")) {
            target = detail::resolve_location(here, final_headers_.get("Location"));
        }
    }
    if (!target) {
        return result;
    }
    const redirect_state next{chain.origin, chain.hops + 1};
    if (status == 303) {
        // See Other: fetch the new place with GET; its body goes to memory.
        return perform_hop(request{request_kind::get, *target, {}, r.request_headers}, next);
    }
    // The method and the body are sent again, the body from its start.
    request again = r;
    again.url = *target;
    again.start_offset = 0;
    return perform_hop(again, next);
}

int session::head(const std::string& url, headers& request_headers) {
    return perform(request{request_kind::head, url, {}, &request_headers});
}

transfer_result session::get(const std::string& url, headers& request_headers) {
    return memory_result(perform(request{request_kind::get, url, {}, &request_headers}));
}

transfer_result session::post(const std::string& url, const std::string& data,
                              headers& request_headers) {
    return memory_result(perform(request{request_kind::post, url, data, &request_headers}));
}

transfer_result session::put(const std::string& url, const std::string& data,
                             headers& request_headers) {
    return memory_result(perform(request{request_kind::put_data, url, data, &request_headers}));
}

transfer_result session::put_file(const std::string& url, const std::string& path,
                                  headers& request_headers) {
    return memory_result(perform(request{request_kind::put_file, url, path, &request_headers}));
}

transfer_result session::put_file(const std::string& url, const std::string& path,
                                  std::uint64_t offset, headers& request_headers) {
    return memory_result(
        perform(request{request_kind::put_file, url, path, &request_headers, nullptr, offset}));
}

transfer_result session::remove(const std::string& url, headers& request_headers) {
    return memory_result(perform(request{request_kind::remove, url, {}, &request_headers}));
}

transfer_result session::resolve(const std::string& url, headers& request_headers) {
    const bool was_following = follow_redirects_;
    follow_redirects_ = true;
    int code = 0;
    try {
        code = perform(request{request_kind::head, url, {}, &request_headers});
    } catch (...) {
        follow_redirects_ = was_following;
        throw;
    }
    follow_redirects_ = was_following;
    const char* final_url = code == CURLE_OK ? effective_url() : nullptr;
    return {code, final_url != nullptr ? std::string(final_url) : url};
}

int session::download_get(const std::string& file_name, const std::string& url,
                          headers& request_headers) {
    return download(request_kind::get, file_name, url, std::string(), request_headers);
}

int session::download_post(const std::string& file_name, const std::string& url,
                           const std::string& data, headers& request_headers) {
    return download(request_kind::post, file_name, url, data, request_headers);
}

int session::download_put(const std::string& file_name, const std::string& url,
                          const std::string& path, headers& request_headers) {
    return download(request_kind::put_file, file_name, url, path, request_headers);
}

int session::download_remove(const std::string& file_name, const std::string& url,
                             headers& request_headers) {
    return download(request_kind::remove, file_name, url, std::string(), request_headers);
}

int session::download(request_kind kind, const std::string& file_name, const std::string& url,
                      const std::string& body_source, headers& request_headers) {
    // Appending: a file that already holds bytes is continued from its end.
    const vesk::platform::file_handle file = vesk::platform::open_file(file_name, "ab");
    if (!file) {
        return CURLE_FAILED_INIT;
    }
    // Large writes: the body arrives in pieces of a few kilobytes.
    static_cast<void>(std::setvbuf(file.get(), nullptr, _IOFBF, output_buffer_bytes));
    const request r{kind, url, body_source, &request_headers, file.get()};
    int result = perform(r);

    // The connection broke inside the body: ask for the rest while the server offers byte
    // ranges and the file keeps growing towards the full length. A request with a body is not
    // sent again: it cannot ask for a range, and posting twice is not harmless.
    const bool sends_body =
        kind != request_kind::get && kind != request_kind::remove && !body_source.empty();
    if (result == CURLE_PARTIAL_FILE && !sends_body &&
        final_headers_.get("Accept-Ranges") == "bytes") {
        const std::uint64_t target = full_length(final_headers_);
        std::int64_t position = end_position(file.get());
        while (position >= 0 && static_cast<std::uint64_t>(position) < target) {
            result = perform(r);
            const std::int64_t next = end_position(file.get());
            if (next <= 0 || next <= position || static_cast<std::uint64_t>(next) >= target) {
                break;
            }
            position = next;
        }
    }
    const std::int64_t end = end_position(file.get());
    download_position_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    return result;
}

}  // namespace vesk::http
