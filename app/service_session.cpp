#include "app/service_session.hpp"

#include <string>

#include "app/interruption.hpp"
#include "app/setting_words.hpp"
#include "app/version.hpp"

namespace reelpost {

std::unique_ptr<vesk::http::session> open_session(const credentials& settings) {
    auto session = std::make_unique<vesk::http::session>(
        "ReelPost/" + std::string(program_version()), "", true, true, false);
    session->set_credentials(vesk::http::auth::digest, settings.user, settings.password);
    session->set_ip_version(parse_ip_version(settings.ip_version));
    session->set_verbose(parse_debug_flag(settings.debug));
    // An interrupt ends a transfer, the waits for an answer included, at libcurl's next report.
    session->set_cancel_check([] {
        stop_if_interrupted();
        return false;
    });
    return session;
}

}  // namespace reelpost
