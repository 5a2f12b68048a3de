#include "app/registration.hpp"

#include "app/service_reply.hpp"
#include "vesk/http/transfer_result.hpp"
#include "vesk/url/query.hpp"

namespace reelpost {

namespace {

constexpr long registered = 204;

}  // namespace

std::string file_name_of(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

vesk::parameters registration_fields(const upload_details& details) {
    return {
        {"filename", file_name_of(details.file)},
        {"filesize", std::to_string(details.size)},
        {"filehash", details.md5},
        {"title", details.title},
        {"description", details.description},
        {"tags", details.tags},
    };
}

void register_upload(vesk::http::session& session, const upload_details& details,
                     const std::string& url, retry_wait& wait, line_printer& out) {
    const std::string body = vesk::encode_query(registration_fields(details));
    vesk::http::headers no_headers;
    for (;;) {
        const vesk::http::transfer_result result = session.post(url, body, no_headers);
        if (result.code != vesk::http::transfer_code::ok) {
            const bool first = wait.failures_begin();
            const std::uint64_t pause = wait.take_network_pause();
            report_network_failure(upload_phase::registration, session, result.code, true, out,
                                   {service_host(url), pause, first});
            wait.pause(pause);
            continue;
        }
        wait.after_response();
        if (session.response_code() == registered) {
            return;
        }
        wait_out_or_fail(upload_phase::registration, session, result.body, out, wait);
    }
}

}  // namespace reelpost
