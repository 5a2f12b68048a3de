#pragma once
// The session's proxy settings for one transfer, in libcurl's options.
#include "vesk/http/proxy.hpp"

namespace vesk::http::detail {

// Sets the proxy of a choose_proxy on the easy handle (a CURL*), libcurl's own reading
// of the environment left out, and how the proxy's requests for authentication are answered:
// Basic, Digest, NTLM or Negotiate as the proxy offers them, with the credentials of the proxy
// URL; without any, NTLM or Negotiate with the user's own logon where libcurl can use it (SSPI).
void set_proxy_options(void* handle, const proxy_choice& choice);

}  // namespace vesk::http::detail
