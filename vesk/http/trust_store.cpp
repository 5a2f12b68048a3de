#include "vesk/http/detail/trust_store.hpp"

#include <limits>
#include <memory>
#include <vector>

#include <openssl/x509.h>

namespace vesk::http::detail {
namespace {

struct x509_deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using x509_ptr = std::unique_ptr<X509, x509_deleter>;

// Null when the bytes are not one DER certificate.
x509_ptr decode(const unsigned char* der, std::size_t size) {
    // d2i_X509 measures its input in a long; nothing that large is a certificate.
    if (der == nullptr || size > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        return nullptr;
    }
    const unsigned char* cursor = der;
    return x509_ptr(d2i_X509(nullptr, &cursor, static_cast<long>(size)));
}

void add(X509_STORE* store, X509* certificate) {
    // The store takes its own reference. A refusal (a duplicate, say) leaves the store as it was,
    // and the next anchor still loads.
    static_cast<void>(X509_STORE_add_cert(store, certificate));
}

void add_decoded(X509_STORE* store, const unsigned char* der, std::size_t size) {
    if (const x509_ptr certificate = decode(der, size)) {
        add(store, certificate.get());
    }
}

// The built-in table decoded once per process. Decoding costs far more than a TLS handshake
// (OpenSSL 3 decodes each public key through its provider machinery), and libcurl asks for the
// table on every new connection; each store takes its own reference to these objects. They are
// released at exit, before OpenSSL's own clean-up, which the caller's SSL_CTX registered first.
const std::vector<x509_ptr>& builtin_certificates() {
    static const std::vector<x509_ptr> certificates = [] {
        std::vector<x509_ptr> decoded;
        for (const std::span<const trust_entry> table :
             {builtin_trust_store(), added_trust_anchors()}) {
            for (const trust_entry& entry : table) {
                if (x509_ptr certificate = decode(entry.der, entry.size)) {
                    decoded.push_back(std::move(certificate));
                }
            }
        }
        return decoded;
    }();
    return certificates;
}

// Null when there is no context or the context has no store.
X509_STORE* store_of(SSL_CTX* context) {
    return context == nullptr ? nullptr : SSL_CTX_get_cert_store(context);
}

}  // namespace

void load_trust_anchors(SSL_CTX* context, std::span<const trust_entry> table) {
    X509_STORE* store = store_of(context);
    if (store == nullptr) {
        return;
    }
    for (const trust_entry& entry : table) {
        add_decoded(store, entry.der, entry.size);
    }
}

void load_trust_anchors(SSL_CTX* context, std::span<const std::string> extra_der) {
    X509_STORE* store = store_of(context);
    if (store == nullptr) {
        return;
    }
    for (const x509_ptr& certificate : builtin_certificates()) {
        add(store, certificate.get());
    }
    for (const std::string& der : extra_der) {
        add_decoded(store, reinterpret_cast<const unsigned char*>(der.data()), der.size());
    }
}

CURLcode trust_store_callback(CURL* /*handle*/, void* ssl_ctx, void* user) {
    auto* context = static_cast<SSL_CTX*>(ssl_ctx);
    if (user == nullptr) {
        load_trust_anchors(context);
    } else {
        load_trust_anchors(context, *static_cast<const std::vector<std::string>*>(user));
    }
    return CURLE_OK;
}

}  // namespace vesk::http::detail
