#include "app/transfer.hpp"

#include <limits>
#include <stdexcept>

#include "app/service_reply.hpp"
#include "vesk/text/parse_integer.hpp"

namespace reelpost {

namespace {

constexpr long incomplete = 308;
constexpr long complete = 201;
constexpr long out_of_space = 413;

[[nodiscard]] std::uint64_t read_number(const std::string& text) {
    return vesk::parse_integer<std::uint64_t>(text);
}

[[noreturn]] void fail(long status, const vesk::http::headers& reply, const std::string& body) {
    throw std::runtime_error("Upload failed, " +
                             describe_response(status, reply.to_string(), body));
}

}  // namespace

std::uint64_t range_offset(const std::string& range) {
    const std::size_t dash = range.rfind('-');
    const std::uint64_t last =
        read_number(dash == std::string::npos ? range : range.substr(dash + 1));
    return last == std::numeric_limits<std::uint64_t>::max() ? last : last + 1;
}

void transfer_file(vesk::http::session& session, const std::string& url, const std::string& path,
                   std::uint64_t size, const std::string& md5, const progress_callback& progress,
                   retry_wait& wait, line_printer& out) {
    vesk::http::headers request;
    request.set("X-File-Md5", md5);
    for (;;) {
        // How much does the service hold?
        request.set("Content-Range", "bytes */*");
        request.set("Content-Length", "0");
        vesk::http::transfer_result result = session.put_file(url, "", request);
        request.erase("Content-Range");
        request.erase("Content-Length");
        if (result.code != 0) {
            // The question is asked on the current line: no line break before the error.
            wait_after_network_failure(result.code, false, out, wait);
            continue;
        }
        wait.after_response();

        if (session.response_code() == incomplete) {
            const vesk::http::headers& reply = session.response_headers();
            const std::uint64_t offset =
                reply.contains("Range") ? range_offset(reply.get("Range")) : 0;
            // The service claims at least as much as the file holds: no range is left to send,
            // and asking again would get the same answer.
            if (offset >= size) {
                fail(incomplete, reply, result.body);
            }
            request.set("Content-Type", "application/octet-stream");
            if (offset == 0) {
                request.set("Content-Range",
                            "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size));
            }
            session.set_upload_progress(progress);
            result = session.put_file(url, path, offset, request);
            session.set_upload_progress({});
            request.erase("Content-Type");
            request.erase("Content-Range");
            if (result.code != 0) {
                wait_after_network_failure(result.code, true, out, wait);
                continue;
            }
            wait.after_response();
        }

        const long status = session.response_code();
        if (status == complete) {
            return;
        }
        const vesk::http::headers reply = session.response_headers();
        if (status == out_of_space && reply.contains("Retry-After")) {
            const std::uint64_t seconds = read_number(reply.get("Retry-After"));
            out.print_flush("Server currently out of space, retrying in " +
                            std::to_string(seconds) + " seconds...\n");
            wait.wait_seconds(seconds);
            continue;
        }
        if (is_script_engine_unavailable(status, reply)) {
            wait_for_script_engine(out, wait);
            continue;
        }
        fail(status, reply, result.body);
    }
}

}  // namespace reelpost
