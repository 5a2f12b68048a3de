#include "app/registration.hpp"

#include <stdexcept>

#include "app/service_reply.hpp"
#include "app/setting_words.hpp"
#include "vesk/url/query.hpp"

namespace reelpost {

namespace {

constexpr long registered = 204;

}  // namespace

std::unique_ptr<vesk::http::session> open_session(const credentials& settings) {
    auto session = std::make_unique<vesk::http::session>("ReelPost/1.5", "", true, true, false);
    session->set_credentials(vesk::http::auth::digest, settings.user, settings.password);
    session->set_ip_version(parse_ip_version(settings.ip_version));
    session->set_verbose(parse_debug_flag(settings.debug));
    return session;
}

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
    for (;;) {
        vesk::http::headers no_headers;
        const vesk::http::transfer_result result = session.post(url, body, no_headers);
        if (result.code != 0) {
            wait_after_network_failure(result.code, true, out, wait);
            continue;
        }
        wait.after_response();
        const long status = session.response_code();
        if (status == registered) {
            return;
        }
        const vesk::http::headers reply = session.response_headers();
        if (is_script_engine_unavailable(status, reply)) {
            wait_for_script_engine(out, wait);
            continue;
        }
        throw std::runtime_error("Register upload failed, " +
                                 describe_response(status, reply.to_string(), result.body));
    }
}

}  // namespace reelpost
