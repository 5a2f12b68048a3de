// The built-in table against the committed manifest and the certificate list, and the loader's
// effect on a real OpenSSL certificate store.
#include "vesk/http/detail/trust_store.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tests/http/trust_test_pki.hpp"

namespace vesk::http {
namespace {

using namespace vesk::http::detail;

using trust_test::from_der;
using trust_test::make_context;
using trust_test::x509_ptr;

// One row of tools/trust-store/manifest.tsv.
struct manifest_row {
    int number = 0;
    std::size_t length = 0;
    std::string key;        // "RSA-2048", "EC P-384"
    std::string not_after;  // YYYY-MM-DD
    std::string sha256;     // "-" for entries no package carries
};

std::vector<manifest_row> read_manifest() {
    std::ifstream in(TRUST_MANIFEST);
    std::vector<manifest_row> rows;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, length;
        manifest_row row;
        std::getline(fields, number, '\t');
        std::getline(fields, length, '\t');
        std::getline(fields, row.key, '\t');
        std::getline(fields, row.not_after, '\t');
        std::getline(fields, row.sha256, '\t');
        row.number = std::stoi(number);
        row.length = std::stoul(length);
        rows.push_back(row);
    }
    return rows;
}

std::vector<manifest_row> packaged_rows() {
    std::vector<manifest_row> rows;
    for (const manifest_row& row : read_manifest()) {
        if (row.sha256 != "-") {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string sha256_hex(const trust_entry& entry) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(entry.der, entry.size, digest.data(), &size, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

x509_ptr decode(const trust_entry& entry) {
    const unsigned char* cursor = entry.der;
    x509_ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(entry.size)));
    // The whole entry is the certificate: nothing before the cursor's end is left over.
    EXPECT_EQ(cursor, entry.der + entry.size);
    return certificate;
}

std::string key_text(X509* certificate) {
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (key == nullptr) {
        return "none";
    }
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        return "RSA-" + std::to_string(EVP_PKEY_get_bits(key));
    }
    char group[64] = {};
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
        EVP_PKEY_get_group_name(key, group, sizeof group, nullptr) == 1 &&
        std::string(group) == "secp384r1") {
        return "EC P-384";
    }
    return "other";
}

std::string not_after_text(X509* certificate) {
    std::tm when{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &when) != 1) {
        return "unreadable";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday);
    return text;
}

std::size_t store_size(SSL_CTX* context) {
    return static_cast<std::size_t>(
        sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context))));
}

bool store_holds(SSL_CTX* context, X509* certificate) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context));
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* held = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (held != nullptr && X509_cmp(held, certificate) == 0) {
            return true;
        }
    }
    return false;
}

TEST(TrustManifestTest, DescribesTheWholeList) {
    const std::vector<manifest_row> rows = read_manifest();
    ASSERT_EQ(rows.size(), 159u);
    std::size_t total = 0, shortest = SIZE_MAX, longest = 0;
    std::vector<int> without_package;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].number, static_cast<int>(i + 1));
        total += rows[i].length;
        shortest = std::min(shortest, rows[i].length);
        longest = std::max(longest, rows[i].length);
        if (rows[i].sha256 == "-") {
            without_package.push_back(rows[i].number);
        }
    }
    EXPECT_EQ(total, 174637u);
    EXPECT_EQ(shortest, 514u);
    EXPECT_EQ(longest, 2066u);
    EXPECT_EQ(without_package, (std::vector<int>{49, 88, 89, 158, 159}));
}

TEST(BuiltinTrustStoreTest, MatchesTheManifestEntryByEntry) {
    const std::vector<manifest_row> rows = packaged_rows();
    const std::span<const trust_entry> table = builtin_trust_store();
    ASSERT_EQ(table.size(), 154u);
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(rows[i].number));
        EXPECT_EQ(table[i].size, rows[i].length);
        EXPECT_EQ(sha256_hex(table[i]), rows[i].sha256);
    }
}

TEST(BuiltinTrustStoreTest, EveryEntryIsTheListedSelfSignedRoot) {
    const std::vector<manifest_row> rows = packaged_rows();
    const std::span<const trust_entry> table = builtin_trust_store();
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(rows[i].number));
        const x509_ptr certificate = decode(table[i]);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(key_text(certificate.get()), rows[i].key);
        EXPECT_EQ(not_after_text(certificate.get()), rows[i].not_after);
        EXPECT_EQ(X509_check_issued(certificate.get(), certificate.get()), X509_V_OK);
    }
}

TEST(LoadTrustAnchorsTest, PutsEveryBuiltinRootInTheStoreOnce) {
    const auto context = make_context();
    ASSERT_EQ(store_size(context.get()), 0u);
    load_trust_anchors(context.get());
    EXPECT_EQ(store_size(context.get()), 154u);
    for (const trust_entry& entry : builtin_trust_store()) {
        const x509_ptr certificate = decode(entry);
        EXPECT_TRUE(store_holds(context.get(), certificate.get()));
    }
    // A second load finds every root already there; the store refuses the copies.
    load_trust_anchors(context.get());
    EXPECT_EQ(store_size(context.get()), 154u);
}

TEST(LoadTrustAnchorsTest, SkipsWhatDoesNotDecodeAndGoesOn) {
    const std::span<const trust_entry> builtin = builtin_trust_store();
    const unsigned char garbage[] = {0x30, 0x82, 0x01, 0x00, 0xde, 0xad, 0xbe, 0xef};
    const std::array<trust_entry, 6> table{{
        builtin[0],
        {garbage, sizeof garbage},
        {builtin[1].der, builtin[1].size - 1},  // truncated
        {nullptr, 0},
        {builtin[2].der, 0},
        builtin[3],
    }};
    const auto context = make_context();
    load_trust_anchors(context.get(), std::span<const trust_entry>(table));
    EXPECT_EQ(store_size(context.get()), 2u);
    EXPECT_TRUE(store_holds(context.get(), decode(builtin[0]).get()));
    EXPECT_FALSE(store_holds(context.get(), decode(builtin[1]).get()));
    EXPECT_TRUE(store_holds(context.get(), decode(builtin[3]).get()));
}

TEST(LoadTrustAnchorsTest, AddsExtraAnchorsAfterTheBuiltinRoots) {
    const auto key = trust_test::make_ec_key();
    const x509_ptr extra = trust_test::make_certificate({.common_name = "Extra Test CA",
                                                         .subject_key = key.get(),
                                                         .ca = true,
                                                         .not_before = 0,
                                                         .not_after = 4102444800});
    const std::vector<std::string> extras{"not a certificate", trust_test::to_der(extra.get()), ""};
    const auto context = make_context();
    load_trust_anchors(context.get(), extras);
    EXPECT_EQ(store_size(context.get()), 155u);
    EXPECT_TRUE(store_holds(context.get(), extra.get()));
}

TEST(TrustStoreCallbackTest, LoadsTheTableAndTheExtrasAndReportsSuccess) {
    const auto plain = make_context();
    EXPECT_EQ(trust_store_callback(nullptr, plain.get(), nullptr), CURLE_OK);
    EXPECT_EQ(store_size(plain.get()), 154u);

    const auto key = trust_test::make_ec_key();
    const x509_ptr extra = trust_test::make_certificate({.common_name = "Callback Test CA",
                                                         .subject_key = key.get(),
                                                         .ca = true,
                                                         .not_before = 0,
                                                         .not_after = 4102444800});
    std::vector<std::string> extras{trust_test::to_der(extra.get())};
    const auto with_extra = make_context();
    EXPECT_EQ(trust_store_callback(nullptr, with_extra.get(), &extras), CURLE_OK);
    EXPECT_EQ(store_size(with_extra.get()), 155u);
    EXPECT_TRUE(store_holds(with_extra.get(), extra.get()));

    EXPECT_EQ(trust_store_callback(nullptr, nullptr, nullptr), CURLE_OK);
    const auto storeless = make_context();
    SSL_CTX_set_cert_store(storeless.get(), nullptr);
    EXPECT_EQ(trust_store_callback(nullptr, storeless.get(), nullptr), CURLE_OK);
}

}  // namespace
}  // namespace vesk::http
