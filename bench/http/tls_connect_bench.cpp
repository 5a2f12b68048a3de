// The cost of a new TLS connection to the local nginx with the built-in table loaded into the
// TLS context, against one that loads only the test CA, and the loading alone. The benchmark
// script passes the server and its CA in VESK_BENCH_HTTPS_URL and VESK_BENCH_CA_DER.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "vesk/http/detail/trust_store.hpp"
#include "vesk/http/session.hpp"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

const std::vector<std::string>& test_ca() {
    static const std::vector<std::string> anchors = [] {
        std::ifstream in(environment("VESK_BENCH_CA_DER"), std::ios::binary);
        return std::vector<std::string>{
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }();
    return anchors;
}

CURLcode load_test_ca_only(CURL*, void* ssl_ctx, void*) {
    const std::string& der = test_ca().front();
    const vesk::http::detail::trust_entry entry{reinterpret_cast<const unsigned char*>(der.data()),
                                                der.size()};
    vesk::http::detail::load_trust_anchors(
        static_cast<SSL_CTX*>(ssl_ctx),
        std::span<const vesk::http::detail::trust_entry>(&entry, 1));
    return CURLE_OK;
}

struct easy_cleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// One HEAD over a connection of its own: a fresh handle has no connection or TLS session to
// reuse, so every iteration pays for a full handshake.
void new_connection(benchmark::State& state, curl_ssl_ctx_callback callback, void* data) {
    const std::string url = environment("VESK_BENCH_HTTPS_URL");
    for (auto _ : state) {
        const std::unique_ptr<CURL, easy_cleanup> handle(curl_easy_init());
        CURL* h = handle.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, callback);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, data);
        if (curl_easy_perform(h) != CURLE_OK) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
}

void BM_NewTlsConnectionBuiltInTable(benchmark::State& state) {
    new_connection(state, &vesk::http::detail::trust_store_callback,
                   const_cast<std::vector<std::string>*>(&test_ca()));
}

void BM_NewTlsConnectionTestCaOnly(benchmark::State& state) {
    new_connection(state, &load_test_ca_only, nullptr);
}

// Through the session: reset drops the connection, so each HEAD opens a new one.
void BM_SessionNewTlsConnection(benchmark::State& state) {
    vesk::http::session session("vesk-bench/1", "", false, false, false);
    session.add_trust_anchor(test_ca().front());
    vesk::http::headers none;
    const std::string url = environment("VESK_BENCH_HTTPS_URL");
    for (auto _ : state) {
        session.reset();
        if (session.head(url, none) != 0) {
            state.SkipWithError("transfer failed");
            return;
        }
    }
}

// Decoding the built-in table into a fresh TLS context, without any connection.
void BM_LoadBuiltInTable(benchmark::State& state) {
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()),
                                                                    &SSL_CTX_free);
    for (auto _ : state) {
        state.PauseTiming();
        SSL_CTX_set_cert_store(context.get(), X509_STORE_new());
        state.ResumeTiming();
        vesk::http::detail::load_trust_anchors(context.get());
    }
}

}  // namespace

BENCHMARK(BM_NewTlsConnectionBuiltInTable)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_NewTlsConnectionTestCaOnly)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SessionNewTlsConnection)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadBuiltInTable)->MinTime(1.0);

BENCHMARK_MAIN();
