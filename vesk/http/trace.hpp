#pragma once
// libcurl's diagnostic trace, written as libcurl itself writes it to the standard error stream
// ("* " notes, "> " request headers, "< " response headers), except that the credentials of
// Authorization and Proxy-Authorization headers are replaced, so a trace never shows a password.
#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::http {

// A request header block with the credentials of its (Proxy-)Authorization lines replaced by
// "[redacted]"; the authentication scheme stays visible.
[[nodiscard]] std::string redact_credentials(const std::string& header_block);

// The request headers of one transfer as libcurl hands them to the trace. libcurl may cut the
// block anywhere (a send that took only part of it), so a line is only shown, redacted, once it
// is complete: a credential split across two pieces is never shown in part.
class request_trace {
  public:
    // The complete lines that `piece` finishes, redacted; a cut-off last line waits for the rest.
    [[nodiscard]] std::string complete_lines(std::string_view piece);
    // Forgets a cut-off line (a new transfer starts a new block).
    void clear() { pending_.clear(); }

  private:
    std::string pending_;
};

// CURLOPT_DEBUGFUNCTION callback for the session's verbose mode; `user` is the transfer's
// request_trace.
int write_trace(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

}  // namespace vesk::http
