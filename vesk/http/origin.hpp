#pragma once
// The origin of a URL (scheme, host and port) as libcurl itself reads the URL, so that the test
// "same origin" agrees with where libcurl actually connects. Used to keep credentials from
// following a redirect to another server.
#include <optional>
#include <string>

namespace vesk::http {

// "scheme://host:port" in lower case with the scheme's default port filled in; nothing when
// libcurl cannot parse the URL.
[[nodiscard]] std::optional<std::string> origin_of(const std::string& url);

}  // namespace vesk::http
