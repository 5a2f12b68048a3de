// The session's view of the proxy's answer to its tunnel request.
#include <curl/curl.h>

#include <algorithm>

#include "vesk/http/session.hpp"

namespace vesk::http {

long session::proxy_response_code() const {
    long code = 0;
    if (!handle_ ||
        curl_easy_getinfo(handle_.get(), CURLINFO_HTTP_CONNECTCODE, &code) != CURLE_OK) {
        return 0;
    }
    return code;
}

std::vector<std::string> session::proxy_auth_schemes() const {
    std::vector<std::string> schemes;
    if (!handle_) {
        return schemes;
    }
    // Every tunnel answer of the transfer (the challenge and the refusal after it) counts.
    curl_header* header = nullptr;
    for (std::size_t index = 0; curl_easy_header(handle_.get(), "Proxy-Authenticate", index,
                                                 CURLH_CONNECT, -1, &header) == CURLHE_OK;
         ++index) {
        // The scheme is the first word of a challenge: "Digest realm=..., nonce=...".
        const std::string_view value(header->value);
        const std::size_t start = value.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            continue;
        }
        const std::string scheme(value.substr(start, value.find_first_of(" \t,", start) - start));
        if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) {
            schemes.push_back(scheme);
        }
    }
    return schemes;
}

}  // namespace vesk::http
