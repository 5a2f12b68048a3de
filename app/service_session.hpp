#pragma once
// The run's one HTTP session, made from the settings; registration, status questions and uploads
// all go through it.
#include <memory>

#include "app/credentials.hpp"
#include "vesk/http/session.hpp"

namespace reelpost {

// User agent "ReelPost/" and the program's version, no cookie file, redirects followed,
// time-outs on; digest credentials, address family and protocol trace from the settings. A caught
// interrupt ends its running transfer with run_interrupted.
[[nodiscard]] std::unique_ptr<vesk::http::session> open_session(const credentials& settings);

}  // namespace reelpost
