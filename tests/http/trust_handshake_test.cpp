// Whole TLS handshakes in process whose client context was filled by the TLS-context callback:
// OpenSSL's own server verification sees exactly the anchors the callback loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/trust_test_pki.hpp"
#include "tests/http/trust_test_tls.hpp"
#include "vesk/http/detail/trust_store.hpp"

namespace vesk::http {
namespace {

using namespace vesk::http::detail;

using namespace trust_test;

const std::time_t handshake_time = utc_day(2030, 3, 1);

class TrustHandshakeTest : public ::testing::Test {
  protected:
    ca_and_leaf pki =
        make_ca_and_leaf("Handshake Test Root", {utc_day(2029, 1, 1), utc_day(2031, 1, 1)},
                         {utc_day(2029, 6, 1), utc_day(2030, 6, 1)});
    ssl_ctx_ptr server = make_server_context(pki.leaf.get(), pki.leaf_key.get());

    // A client context as libcurl hands it to the callback: peer verification required.
    static ssl_ctx_ptr client(std::vector<std::string>* extras) {
        ssl_ctx_ptr context = make_context();
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
        EXPECT_EQ(trust_store_callback(nullptr, context.get(), extras), CURLE_OK);
        return context;
    }
};

TEST_F(TrustHandshakeTest, ServerUnderNoBuiltinRootIsRefused) {
    const ssl_ctx_ptr context = client(nullptr);
    const handshake_result result =
        handshake(context.get(), server.get(), "localhost", handshake_time);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.verify_result, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST_F(TrustHandshakeTest, ExtraAnchorLetsTheServerThrough) {
    std::vector<std::string> extras{to_der(pki.ca.get())};
    const ssl_ctx_ptr context = client(&extras);
    const handshake_result result =
        handshake(context.get(), server.get(), "localhost", handshake_time);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.verify_result, X509_V_OK);
}

TEST_F(TrustHandshakeTest, ExtraAnchorStillChecksNameAndTime) {
    std::vector<std::string> extras{to_der(pki.ca.get())};
    const ssl_ctx_ptr context = client(&extras);
    const handshake_result wrong_name =
        handshake(context.get(), server.get(), "elsewhere.test", handshake_time);
    EXPECT_FALSE(wrong_name.completed);
    EXPECT_EQ(wrong_name.verify_result, X509_V_ERR_HOSTNAME_MISMATCH);
    const handshake_result expired =
        handshake(context.get(), server.get(), "localhost", utc_day(2030, 7, 1));
    EXPECT_FALSE(expired.completed);
    EXPECT_EQ(expired.verify_result, X509_V_ERR_CERT_HAS_EXPIRED);
}

}  // namespace
}  // namespace vesk::http
