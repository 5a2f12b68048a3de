#pragma once
// The built-in trust store: root certificates compiled into the program, and the libcurl
// TLS-context callback that loads them into every new OpenSSL context, so servers are verified the
// same way on every machine. Loading never fails: what does not decode, or what the store refuses,
// is skipped.
#include <cstddef>
#include <span>
#include <string>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "vesk/export.hpp"

namespace vesk::http::detail {

// One certificate in DER encoding; the bytes live as long as the program.
struct trust_entry {
    const unsigned char* der;
    std::size_t size;
};

// The built-in roots in load order.
[[nodiscard]] std::span<const trust_entry> builtin_trust_store();

// The roots a program trusts besides the table, loaded after it: none, unless the program links
// a definition of its own ahead of the library's (a test build's reelpost_test_anchor does, with
// the tests' CA).
[[nodiscard]] std::span<const trust_entry> added_trust_anchors();

// Adds every built-in root to the context's certificate store, then each extra DER anchor.
void load_trust_anchors(SSL_CTX* context, std::span<const std::string> extra_der = {});

// Adds the entries of `table`, in order, to the context's certificate store.
void load_trust_anchors(SSL_CTX* context, std::span<const trust_entry> table);

// CURLOPT_SSL_CTX_FUNCTION callback: loads the built-in roots into `ssl_ctx` (an SSL_CTX*); if
// `user` is not null it points to a const std::vector<std::string> of extra DER anchors, loaded
// after them. Always returns CURLE_OK.
VESK_API CURLcode trust_store_callback(CURL* handle, void* ssl_ctx, void* user);

}  // namespace vesk::http::detail
