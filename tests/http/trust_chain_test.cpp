// Chains verified by OpenSSL against stores filled by the loader: a generated CA given as an extra
// anchor, the cross-signed intermediate of the original list, expiry, and weak roots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "tests/http/trust_test_pki.hpp"
#include "vesk/http/detail/trust_store.hpp"

namespace vesk::http {
namespace {

using namespace vesk::http::detail;

using namespace trust_test;

const std::time_t verification_time = utc_day(2015, 6, 1);

X509_STORE* store_of(const ssl_ctx_ptr& context) {
    return SSL_CTX_get_cert_store(context.get());
}

// A CA and a leaf it signed, valid around the verification time.
ca_and_leaf generated_chain() {
    return make_ca_and_leaf("Trust Test Root", {utc_day(2014, 1, 1), utc_day(2016, 1, 1)},
                            {utc_day(2014, 6, 1), utc_day(2015, 12, 1)});
}

TEST(TrustChainTest, GeneratedLeafVerifiesOnlyOnceItsCaIsAnExtraAnchor) {
    const ca_and_leaf chain = generated_chain();

    const auto builtin_only = make_context();
    load_trust_anchors(builtin_only.get());
    EXPECT_EQ(verify(store_of(builtin_only), chain.leaf.get(), verification_time),
              X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

    const std::vector<std::string> extras{to_der(chain.ca.get())};
    const auto with_ca = make_context();
    load_trust_anchors(with_ca.get(), extras);
    EXPECT_EQ(verify(store_of(with_ca), chain.leaf.get(), verification_time), X509_V_OK);
    // Outside the leaf's validity the same chain fails: the time is the one given, not the clock.
    EXPECT_EQ(verify(store_of(with_ca), chain.leaf.get(), utc_day(2015, 12, 2)),
              X509_V_ERR_CERT_HAS_EXPIRED);
}

// A leaf that names `root` as its issuer but is signed by another RSA key: the chain is built
// up to `root`, so the security-level check on the root comes before the signature check.
x509_ptr leaf_claiming(X509* root, EVP_PKEY* forging_key, EVP_PKEY* leaf_key) {
    return make_certificate({.common_name = "weak.example",
                             .subject_key = leaf_key,
                             .issuer = root,
                             .issuer_key = forging_key,
                             .not_before = utc_day(2010, 1, 1),
                             .not_after = utc_day(2012, 1, 1)});
}

// The first built-in root with an RSA key of `bits` bits.
x509_ptr first_rsa_root(int bits) {
    for (const trust_entry& entry : builtin_trust_store()) {
        x509_ptr root = from_der(entry.der, entry.size);
        EVP_PKEY* key = root ? X509_get0_pubkey(root.get()) : nullptr;
        if (key != nullptr && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA &&
            EVP_PKEY_get_bits(key) == bits) {
            return root;
        }
    }
    return nullptr;
}

TEST(TrustChainTest, Rsa1024RootIsLoadedButTooWeakAtSecurityLevel2) {
    const auto context = make_context();
    load_trust_anchors(context.get());
    const x509_ptr weak_root = first_rsa_root(1024);
    const x509_ptr strong_root = first_rsa_root(2048);
    ASSERT_NE(weak_root, nullptr);
    ASSERT_NE(strong_root, nullptr);
    const pkey_ptr forging_key = make_rsa_key(2048);
    const pkey_ptr leaf_key = make_ec_key();
    const std::time_t when = utc_day(2011, 1, 1);

    const x509_ptr under_weak = leaf_claiming(weak_root.get(), forging_key.get(), leaf_key.get());
    EXPECT_EQ(verify(store_of(context), under_weak.get(), when, {}, 2),
              X509_V_ERR_CA_KEY_TOO_SMALL);
    EXPECT_EQ(verify(store_of(context), under_weak.get(), when, {}, 1),
              X509_V_ERR_CERT_SIGNATURE_FAILURE);

    const x509_ptr under_strong =
        leaf_claiming(strong_root.get(), forging_key.get(), leaf_key.get());
    EXPECT_EQ(verify(store_of(context), under_strong.get(), when, {}, 2),
              X509_V_ERR_CERT_SIGNATURE_FAILURE);
}

// The certificates of the original list that no package carries, read from the shared folder.
class FetchedTrustEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(TRUST_FETCHED_DIR)) {
            GTEST_SKIP() << TRUST_FETCHED_DIR << " is not there";
        }
    }
    static std::string entry(int number) {
        char name[16];
        std::snprintf(name, sizeof name, "/%03d.der", number);
        return read_file(std::string(TRUST_FETCHED_DIR) + name);
    }
    static trust_entry as_entry(const std::string& der) {
        return {reinterpret_cast<const unsigned char*>(der.data()), der.size()};
    }
};

TEST_F(FetchedTrustEntryTest, Intermediate159VerifiesUnder158AtAFixedTime) {
    const std::string root_der = entry(158);
    const std::string intermediate_der = entry(159);
    ASSERT_EQ(root_der.size(), 1857u);
    ASSERT_EQ(intermediate_der.size(), 1885u);
    const x509_ptr intermediate = from_der(intermediate_der);
    ASSERT_NE(intermediate, nullptr);

    const auto builtin_only = make_context();
    load_trust_anchors(builtin_only.get());
    EXPECT_EQ(verify(store_of(builtin_only), intermediate.get(), verification_time),
              X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

    // Loaded the way the table is loaded, 158 then 159, after the built-in roots.
    const auto context = make_context();
    load_trust_anchors(context.get());
    const trust_entry both[] = {as_entry(root_der), as_entry(intermediate_der)};
    load_trust_anchors(context.get(), std::span<const trust_entry>(both));
    EXPECT_EQ(verify(store_of(context), intermediate.get(), verification_time), X509_V_OK);
    EXPECT_EQ(verify(store_of(context), intermediate.get(), verification_time, {}, 2), X509_V_OK);
    EXPECT_EQ(verify(store_of(context), intermediate.get(), utc_day(2021, 6, 1)),
              X509_V_ERR_CERT_HAS_EXPIRED);
}

TEST_F(FetchedTrustEntryTest, ExpiredEntry88AnchorsNothingAfter2007) {
    const std::string der = entry(88);
    ASSERT_EQ(der.size(), 1049u);
    const x509_ptr root = from_der(der);
    ASSERT_NE(root, nullptr);
    const auto context = make_context();
    const trust_entry table[] = {as_entry(der)};
    load_trust_anchors(context.get(), std::span<const trust_entry>(table));
    EXPECT_EQ(verify(store_of(context), root.get(), utc_day(2005, 1, 1)), X509_V_OK);
    EXPECT_EQ(verify(store_of(context), root.get(), verification_time),
              X509_V_ERR_CERT_HAS_EXPIRED);
}

}  // namespace
}  // namespace vesk::http
