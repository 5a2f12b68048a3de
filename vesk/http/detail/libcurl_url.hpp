#pragma once
// URL questions answered by libcurl's own URL parser, so that the answers agree with where
// libcurl actually connects: the normalised form of a request URL (for the cookie jar), the
// origin of a URL (to keep credentials from following a redirect to another server) and the
// target of a Location header.
#include <optional>
#include <string>

namespace vesk::http::detail {

// The URL as libcurl reads it for a transfer, written out again in its normalised form (an
// authority always ended by '/', so "http://a?@b/" becomes "http://a/?@b/"); nothing when
// libcurl cannot parse it.
[[nodiscard]] std::optional<std::string> normalised_url(const std::string& url);

// "scheme://host:port" in lower case with the scheme's default port filled in; nothing when
// libcurl cannot parse the URL.
[[nodiscard]] std::optional<std::string> origin_of(const std::string& url);

// The host of a URL in lower case, an IPv6 address without its brackets, and its port with the
// scheme's default filled in, as libcurl reads them; nothing when libcurl cannot parse the URL.
struct url_authority {
    std::string host;
    std::string port;
};
[[nodiscard]] std::optional<url_authority> authority_of(const std::string& url);

// The parts of a URL as written (percent-encoding kept; "" for a part it lacks), as libcurl reads
// it with its scheme guess (http for "host:port"), as for CURLOPT_URL and CURLOPT_PROXY; nothing
// when libcurl cannot parse it.
struct written_url_parts {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
};
[[nodiscard]] std::optional<written_url_parts> written_parts_of(const std::string& url);

// `location` (absolute or relative) resolved against `base`, as libcurl resolves a redirect;
// nothing when either cannot be parsed.
[[nodiscard]] std::optional<std::string> resolve_location(const std::string& base,
                                                          const std::string& location);

}  // namespace vesk::http::detail
