#pragma once
// What reached the Python test server: the request lines it logged under a tag (every request
// whose query holds tag=T), asked for through a session of its own.
#include <cstddef>
#include <string>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace vesk::test {

// A tag no request of this test binary has used yet, so repeated runs count afresh.
inline std::string fresh_tag(const std::string& name) {
    static unsigned used = 0;
    return name + "-" + std::to_string(++used);
}

inline std::size_t logged_request_count(const std::string& tag) {
    vesk::http::session s("", "", false, false, false);
    vesk::http::headers none;
    const std::string lines = s.get(python().url("/log?tag=" + tag), none).body;
    std::size_t count = 0;
    for (const char c : lines) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace vesk::test
