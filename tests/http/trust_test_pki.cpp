#include "tests/http/trust_test_pki.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <openssl/ec.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vesk::http::trust_test {
namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "X509V3_EXT_conf_nid");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "X509_add_ext");
}

}  // namespace

void ssl_ctx_deleter::operator()(SSL_CTX* context) const {
    SSL_CTX_free(context);
}

ssl_ctx_ptr make_context() {
    ssl_ctx_ptr context(SSL_CTX_new(TLS_client_method()));
    require(context != nullptr, "SSL_CTX_new");
    return context;
}

pkey_ptr make_ec_key() {
    pkey_ptr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EVP_EC_gen");
    return key;
}

pkey_ptr make_rsa_key(int bits) {
    pkey_ptr key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
    require(key != nullptr, "EVP_RSA_gen");
    return key;
}

x509_ptr make_certificate(const certificate_request& request) {
    static long serial = 1;
    x509_ptr certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    require(X509_set_version(cert, 2) == 1, "X509_set_version");  // v3
    require(ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++) == 1, "serial");
    require(ASN1_TIME_set(X509_getm_notBefore(cert), request.not_before) != nullptr, "notBefore");
    require(ASN1_TIME_set(X509_getm_notAfter(cert), request.not_after) != nullptr, "notAfter");
    X509_NAME* name = X509_get_subject_name(cert);
    require(
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_UTF8,
            reinterpret_cast<const unsigned char*>(request.common_name.c_str()), -1, -1, 0) == 1,
        "subject");
    X509* issuer = request.issuer != nullptr ? request.issuer : cert;
    EVP_PKEY* signing_key = request.issuer != nullptr ? request.issuer_key : request.subject_key;
    require(X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1, "issuer");
    require(X509_set_pubkey(cert, request.subject_key) == 1, "X509_set_pubkey");
    if (request.ca) {
        add_extension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, issuer, NID_subject_alt_name, "DNS:localhost");
    }
    require(X509_sign(cert, signing_key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

std::string to_der(X509* certificate) {
    const int size = i2d_X509(certificate, nullptr);
    require(size > 0, "i2d_X509");
    std::string der(static_cast<std::size_t>(size), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    require(i2d_X509(certificate, &cursor) == size, "i2d_X509");
    return der;
}

x509_ptr from_der(const unsigned char* der, std::size_t size) {
    const unsigned char* cursor = der;
    return x509_ptr(d2i_X509(nullptr, &cursor, static_cast<long>(size)));
}

x509_ptr from_der(const std::string& der) {
    return from_der(reinterpret_cast<const unsigned char*>(der.data()), der.size());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int verify(X509_STORE* store, X509* leaf, std::time_t at, const std::vector<X509*>& untrusted,
           int auth_level) {
    struct chain_deleter {
        void operator()(STACK_OF(X509) * chain) const { sk_X509_free(chain); }
    };
    std::unique_ptr<STACK_OF(X509), chain_deleter> chain(sk_X509_new_null());
    require(chain != nullptr, "sk_X509_new_null");
    for (X509* certificate : untrusted) {
        require(sk_X509_push(chain.get(), certificate) > 0, "sk_X509_push");
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            &X509_STORE_CTX_free);
    require(context != nullptr, "X509_STORE_CTX_new");
    require(X509_STORE_CTX_init(context.get(), store, leaf, chain.get()) == 1,
            "X509_STORE_CTX_init");
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_time(param, at);
    if (auth_level >= 0) {
        X509_VERIFY_PARAM_set_auth_level(param, auth_level);
    }
    if (X509_verify_cert(context.get()) == 1) {
        return X509_V_OK;
    }
    return X509_STORE_CTX_get_error(context.get());
}

ca_and_leaf make_ca_and_leaf(const std::string& ca_name, validity ca_span, validity leaf_span) {
    ca_and_leaf made;
    made.ca_key = make_ec_key();
    made.ca = make_certificate({.common_name = ca_name,
                                .subject_key = made.ca_key.get(),
                                .ca = true,
                                .not_before = ca_span.not_before,
                                .not_after = ca_span.not_after});
    made.leaf_key = make_ec_key();
    made.leaf = make_certificate({.common_name = "localhost",
                                  .subject_key = made.leaf_key.get(),
                                  .issuer = made.ca.get(),
                                  .issuer_key = made.ca_key.get(),
                                  .not_before = leaf_span.not_before,
                                  .not_after = leaf_span.not_after});
    return made;
}

std::time_t utc_day(int year, int month, int day) {
    // Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int year_of_era = year - era * 400;
    const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return static_cast<std::time_t>(era * 146097 + day_of_era - 719468) * 86400;
}

}  // namespace vesk::http::trust_test
