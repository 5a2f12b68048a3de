#pragma once
// A whole TLS handshake in one process: a client and a server SSL joined by a memory BIO pair, so
// tests and benchmarks can watch OpenSSL verify a server against a loaded store without sockets.
#include <ctime>

#include <openssl/ssl.h>

#include "tests/http/trust_test_pki.hpp"

namespace vesk::http::trust_test {

// A server context presenting `certificate`; it keeps no sessions, so every handshake is a full
// one.
[[nodiscard]] ssl_ctx_ptr make_server_context(X509* certificate, EVP_PKEY* key);

struct handshake_result {
    bool completed = false;
    long verify_result = X509_V_OK;  // the client's verdict on the server's chain
};

// Runs a handshake of a new client SSL from `client` (which should require peer verification)
// against a new server SSL from `server`, checking the name `host`; `at` fixes the verification
// time (0 keeps the clock).
[[nodiscard]] handshake_result handshake(SSL_CTX* client, SSL_CTX* server, const char* host,
                                         std::time_t at);

}  // namespace vesk::http::trust_test
