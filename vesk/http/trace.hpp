#pragma once
// libcurl's diagnostic trace, written as libcurl itself writes it to the standard error stream
// ("* " notes, "> " request headers, "< " response headers), except that the credentials of
// Authorization and Proxy-Authorization headers are replaced, so a trace never shows a password.
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace vesk::http {

// A request header block with the credentials of its (Proxy-)Authorization lines replaced by
// "[redacted]"; the authentication scheme stays visible.
[[nodiscard]] std::string redact_credentials(const std::string& header_block);

// CURLOPT_DEBUGFUNCTION callback for the session's verbose mode; `user` is not used.
int write_trace(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

}  // namespace vesk::http
