#pragma once
// The outcome of one request operation: libcurl's result code (0 success, -1 no easy handle) and
// a copy of the response body. An HTTP error status is still code 0; the session has the status.
#include <string>

namespace vesk::http {

struct [[nodiscard]] transfer_result {
    int code = 0;
    // The response body; for session::resolve, the final URL instead.
    std::string body;
};

}  // namespace vesk::http
