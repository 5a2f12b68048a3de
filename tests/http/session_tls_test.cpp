// Certificate verification: the built-in roots are the whole trust store, whatever the
// environment names, and extra anchors given to a session extend it for that session only.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;

// Points OpenSSL's and libcurl's environment at the test CA for the life of the fixture, so
// that a transfer which consulted the system defaults would trust the server.
class SessionTlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto& server = vesk::test::nginx();
        vesk::test::write_file(server.root / "files" / "tls.txt", "over tls\n");
        ::setenv("SSL_CERT_FILE", server.ca_pem.c_str(), 1);
        ::setenv("SSL_CERT_DIR", server.ca_pem.parent_path().c_str(), 1);
        ::setenv("CURL_CA_BUNDLE", server.ca_pem.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
        ::unsetenv("CURL_CA_BUNDLE");
    }

    static std::string ca_der() { return vesk::test::read_file(vesk::test::nginx().ca_der); }
    static session test_session() { return vesk::test::test_session(); }
};

TEST_F(SessionTlsTest, AChainToNoBuiltInRootFailsWhateverTheEnvironmentSays) {
    auto s = test_session();
    headers none;
    const auto result = s.get(vesk::test::nginx().https_url("/files/tls.txt"), none);
    EXPECT_EQ(result.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(result.body, "");
    EXPECT_STREQ(session::error_text(result.code),
                 curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
}

TEST_F(SessionTlsTest, AnExtraAnchorIsTrustedForItsSession) {
    auto s = test_session();
    s.add_trust_anchor(ca_der());
    headers none;
    for (const bool by_name : {false, true}) {
        const auto result = s.get(vesk::test::nginx().https_url("/files/tls.txt", by_name), none);
        ASSERT_EQ(result.code, 0) << session::error_text(result.code);
        EXPECT_EQ(s.response_code(), 200);
        EXPECT_EQ(result.body, "over tls\n");
    }
    // Another session, even one running after it, does not trust the test CA.
    auto other = test_session();
    EXPECT_EQ(other.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code,
              CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(SessionTlsTest, EveryNewConnectionLoadsTheAnchorsAgain) {
    auto s = test_session();
    s.add_trust_anchor(ca_der());
    headers none;
    ASSERT_EQ(s.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code, 0);
    // A reset closes the connection; the next one verifies afresh and succeeds again.
    s.reset();
    ASSERT_EQ(s.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code, 0);
    s.clear_trust_anchors();
    EXPECT_EQ(s.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code,
              CURLE_PEER_FAILED_VERIFICATION);
    s.add_trust_anchor(ca_der());
    EXPECT_EQ(s.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code, 0);
}

TEST_F(SessionTlsTest, AnUndecodableExtraAnchorIsSkipped) {
    auto s = test_session();
    s.add_trust_anchor("not a certificate");
    s.add_trust_anchor(ca_der());
    headers none;
    EXPECT_EQ(s.get(vesk::test::nginx().https_url("/files/tls.txt"), none).code, 0);
}

TEST_F(SessionTlsTest, ARedirectFromHttpsToHttpsKeepsVerifying) {
    auto s = test_session();
    s.add_trust_anchor(ca_der());
    headers none;
    const auto result = s.get(vesk::test::nginx().https_url("/r302/files/tls.txt"), none);
    ASSERT_EQ(result.code, 0) << session::error_text(result.code);
    EXPECT_EQ(result.body, "over tls\n");
}

}  // namespace
