#include "tests/http/trust_test_tls.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>

namespace vesk::http::trust_test {
namespace {

struct ssl_deleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using ssl_ptr = std::unique_ptr<SSL, ssl_deleter>;

// Enough for TLS 1.2 and 1.3: each side needs a handful of turns.
constexpr int max_turns = 32;

// One step of one side: true when its handshake is done; throws nothing, reports failure in ok.
bool step(SSL* ssl, bool& ok) {
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
        return true;
    }
    ok = SSL_get_error(ssl, result) == SSL_ERROR_WANT_READ;
    return false;
}

}  // namespace

ssl_ctx_ptr make_server_context(X509* certificate, EVP_PKEY* key) {
    ssl_ctx_ptr context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate(context.get(), certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key) != 1) {
        throw std::runtime_error("server context");
    }
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_TICKET);
    return context;
}

handshake_result handshake(SSL_CTX* client, SSL_CTX* server, const char* host, std::time_t at) {
    ssl_ptr near(SSL_new(client));
    ssl_ptr far(SSL_new(server));
    BIO* near_bio = nullptr;
    BIO* far_bio = nullptr;
    if (!near || !far || BIO_new_bio_pair(&near_bio, 0, &far_bio, 0) != 1) {
        throw std::runtime_error("SSL_new");
    }
    SSL_set_bio(near.get(), near_bio, near_bio);
    SSL_set_bio(far.get(), far_bio, far_bio);
    SSL_set_tlsext_host_name(near.get(), host);
    SSL_set1_host(near.get(), host);
    if (at != 0) {
        X509_VERIFY_PARAM_set_time(SSL_get0_param(near.get()), at);
    }
    SSL_set_connect_state(near.get());
    SSL_set_accept_state(far.get());
    bool near_done = false, far_done = false, ok = true;
    for (int turn = 0; turn < max_turns && ok && !(near_done && far_done); ++turn) {
        if (!near_done) {
            near_done = step(near.get(), ok);
        }
        if (ok && !far_done) {
            far_done = step(far.get(), ok);
        }
    }
    return {near_done && far_done, SSL_get_verify_result(near.get())};
}

}  // namespace vesk::http::trust_test
