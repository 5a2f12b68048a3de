#pragma once
// Certificates made in memory for the trust-store tests: keys, a CA, leaves it signs, and a
// verification helper that runs OpenSSL's own chain check at a fixed time.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vesk::http::trust_test {

struct x509_deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct pkey_deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ssl_ctx_deleter {
    void operator()(SSL_CTX* context) const;
};
using x509_ptr = std::unique_ptr<X509, x509_deleter>;
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_deleter>;
using ssl_ctx_ptr = std::unique_ptr<SSL_CTX, ssl_ctx_deleter>;

// A fresh client context with an empty certificate store.
[[nodiscard]] ssl_ctx_ptr make_context();

[[nodiscard]] pkey_ptr make_ec_key();
[[nodiscard]] pkey_ptr make_rsa_key(int bits);

struct certificate_request {
    std::string common_name;
    EVP_PKEY* subject_key = nullptr;
    X509* issuer = nullptr;  // null: self-signed with subject_key
    EVP_PKEY* issuer_key = nullptr;
    bool ca = false;
    std::time_t not_before = 0;
    std::time_t not_after = 0;
};
[[nodiscard]] x509_ptr make_certificate(const certificate_request& request);

struct validity {
    std::time_t not_before = 0;
    std::time_t not_after = 0;
};

// An EC CA and an EC "localhost" leaf it signed, each valid over its own span.
struct ca_and_leaf {
    pkey_ptr ca_key;
    x509_ptr ca;
    pkey_ptr leaf_key;
    x509_ptr leaf;
};
[[nodiscard]] ca_and_leaf make_ca_and_leaf(const std::string& ca_name, validity ca_span,
                                           validity leaf_span);

[[nodiscard]] std::string to_der(X509* certificate);
[[nodiscard]] x509_ptr from_der(const unsigned char* der, std::size_t size);
[[nodiscard]] x509_ptr from_der(const std::string& der);
[[nodiscard]] std::string read_file(const std::string& path);

// Result of X509_verify_cert for `leaf` against `store` at time `at` (X509_V_OK when it verifies);
// `auth_level` below 0 keeps OpenSSL's default.
[[nodiscard]] int verify(X509_STORE* store, X509* leaf, std::time_t at,
                         const std::vector<X509*>& untrusted = {}, int auth_level = -1);

// Seconds since 1970 of a UTC calendar day.
[[nodiscard]] std::time_t utc_day(int year, int month, int day);

}  // namespace vesk::http::trust_test
