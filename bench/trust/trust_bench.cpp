// What the built-in roots add to a new TLS connection. libcurl makes a new SSL_CTX for every
// connection it opens and the trust-store callback fills it, so the figures to compare are
//   context                    SSL_CTX_new + SSL_CTX_free
//   context_with_table         the same plus loading the built-in table (decoded once)
//   context_decoding_table     the same, decoding every entry anew (table overload)
//   connection/test_ca         new client context with only the test CA, plus a full handshake
//   connection/with_table      the same with the built-in table loaded first (as the session)
//   connection/decoding_table  the same, decoding the table anew for the connection
// The handshake runs in process over a memory BIO pair; the server has an RSA-2048 certificate
// issued by a CA made in the set-up.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "tests/http/trust_test_pki.hpp"
#include "tests/http/trust_test_tls.hpp"
#include "vesk/http/detail/trust_store.hpp"

namespace {

using namespace vesk::http::trust_test;

// Server side and the test CA, made once.
struct test_server {
    pkey_ptr ca_key = make_rsa_key(2048);
    x509_ptr ca = make_certificate({.common_name = "Bench Root",
                                    .subject_key = ca_key.get(),
                                    .ca = true,
                                    .not_before = utc_day(2020, 1, 1),
                                    .not_after = utc_day(2100, 1, 1)});
    pkey_ptr key = make_rsa_key(2048);
    x509_ptr certificate = make_certificate({.common_name = "localhost",
                                             .subject_key = key.get(),
                                             .issuer = ca.get(),
                                             .issuer_key = ca_key.get(),
                                             .not_before = utc_day(2020, 1, 1),
                                             .not_after = utc_day(2100, 1, 1)});
    std::vector<std::string> ca_der{to_der(ca.get())};
    ssl_ctx_ptr context = make_server_context(certificate.get(), key.get());
};

test_server& server() {
    static test_server instance;
    return instance;
}

enum class anchors { test_ca, table, table_decoded_anew };

ssl_ctx_ptr client_context(anchors kind) {
    ssl_ctx_ptr context = make_context();
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    switch (kind) {
        case anchors::test_ca:
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), server().ca.get());
            break;
        case anchors::table:
            vesk::http::detail::load_trust_anchors(context.get(), server().ca_der);
            break;
        case anchors::table_decoded_anew:
            vesk::http::detail::load_trust_anchors(context.get(),
                                                   vesk::http::detail::builtin_trust_store());
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), server().ca.get());
            break;
    }
    return context;
}

void connect(SSL_CTX* client) {
    if (!handshake(client, server().context.get(), "localhost", 0).completed) {
        throw std::runtime_error("handshake failed");
    }
}

// The table is decoded once per process; do that outside the timed loops.
void warm_up() {
    client_context(anchors::table);
}

void context(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(make_context());
    }
}

void context_with_table(benchmark::State& state) {
    warm_up();
    for (auto _ : state) {
        ssl_ctx_ptr ctx = make_context();
        vesk::http::detail::load_trust_anchors(ctx.get());
        benchmark::DoNotOptimize(ctx);
    }
}

void context_decoding_table(benchmark::State& state) {
    for (auto _ : state) {
        ssl_ctx_ptr ctx = make_context();
        vesk::http::detail::load_trust_anchors(ctx.get(),
                                               vesk::http::detail::builtin_trust_store());
        benchmark::DoNotOptimize(ctx);
    }
}

void connection(benchmark::State& state, anchors kind) {
    warm_up();
    for (auto _ : state) {
        connect(client_context(kind).get());
    }
}

BENCHMARK(context)->Unit(benchmark::kMicrosecond);
BENCHMARK(context_with_table)->Unit(benchmark::kMicrosecond);
BENCHMARK(context_decoding_table)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(connection, test_ca, anchors::test_ca)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(connection, with_table, anchors::table)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(connection, decoding_table, anchors::table_decoded_anew)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
