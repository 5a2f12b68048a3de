#pragma once
// The session the session tests talk to their servers with: the test user agent, redirects
// followed, no timeouts (the harness limits the time), no trace.
#include <string>

#include "vesk/http/session.hpp"

namespace vesk::test {

inline http::session test_session(const std::string& user_agent = "vesk-test/1",
                                  const std::string& cookie_file = "") {
    return http::session(user_agent, cookie_file, true, false, false);
}

}  // namespace vesk::test
