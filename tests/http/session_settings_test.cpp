// Construction, settings, error texts, reset and the progress hooks of the session.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::http::ip_version;
using vesk::http::session;

TEST(SessionSettingsTest, ConstructionStoresTheFlagsAndDefaults) {
    const session s("agent/1", "", true, false, true);
    EXPECT_EQ(s.user_agent(), "agent/1");
    EXPECT_TRUE(s.follow_redirects());
    EXPECT_FALSE(s.timeouts());
    EXPECT_TRUE(s.verbose());
    EXPECT_EQ(s.ip_version(), ip_version::any);
    EXPECT_EQ(s.max_download_speed(), -1);
    EXPECT_EQ(s.max_upload_speed(), -1);
    EXPECT_EQ(s.download_position(), 0U);
    EXPECT_EQ(s.response_code(), 0);
    EXPECT_TRUE(s.response_headers().entries().empty());
}

TEST(SessionSettingsTest, SettersStoreWhatTheyAreGiven) {
    session s("", "", false, false, false);
    s.set_user_agent("changed");
    s.set_follow_redirects(true);
    s.set_timeouts(true);
    s.set_verbose(true);
    s.set_ip_version(ip_version::ipv6);
    s.set_max_download_speed(1000);
    s.set_max_upload_speed(2000);
    EXPECT_EQ(s.user_agent(), "changed");
    EXPECT_TRUE(s.follow_redirects());
    EXPECT_TRUE(s.timeouts());
    EXPECT_TRUE(s.verbose());
    EXPECT_EQ(s.ip_version(), ip_version::ipv6);
    EXPECT_EQ(s.max_download_speed(), 1000);
    EXPECT_EQ(s.max_upload_speed(), 2000);
}

TEST(SessionSettingsTest, ErrorTexts) {
    EXPECT_STREQ(session::error_text(-1), "Connection Busy");
    EXPECT_STREQ(session::error_text(0), curl_easy_strerror(CURLE_OK));
    EXPECT_STREQ(session::error_text(CURLE_COULDNT_CONNECT),
                 curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_STREQ(session::error_text(9999), curl_easy_strerror(static_cast<CURLcode>(9999)));
}

TEST(SessionSettingsTest, ResetForgetsTheLastResponseAndTheNextTransferWorks) {
    const auto& py = vesk::test::python();
    session s("vesk-test/1", "", true, false, false);
    headers none;
    ASSERT_EQ(s.get(py.url("/respond?body=x&header1=X-A:1"), none).code, 0);
    s.reset();
    EXPECT_TRUE(s.response_headers().entries().empty());
    EXPECT_EQ(s.response_code(), 0);
    EXPECT_EQ(s.effective_url(), nullptr);
    const auto result = s.get(py.url("/respond?body=again"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.body, "again");
}

TEST(SessionSettingsTest, AddressFamilyIsApplied) {
    const auto& py = vesk::test::python();
    session s("vesk-test/1", "", true, false, false);
    headers none;
    s.set_ip_version(ip_version::ipv4);
    EXPECT_EQ(s.get(py.url("/echo"), none).code, 0);
    // An IPv4 literal has no IPv6 address.
    s.set_ip_version(ip_version::ipv6);
    EXPECT_NE(s.get(py.url("/echo"), none).code, 0);
    // An unlisted number sets no address family.
    s.set_ip_version(static_cast<ip_version>(9));
    EXPECT_EQ(s.get(py.url("/echo"), none).code, 0);
}

TEST(SessionSettingsTest, VerboseAndSpeedCapsDoNotChangeTheResult) {
    const auto& py = vesk::test::python();
    session s("vesk-test/1", "", true, true, true);
    s.set_max_download_speed(10'000'000);
    s.set_max_upload_speed(10'000'000);
    headers none;
    const auto result = s.post(py.url("/echo"), "data", none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(vesk::test::parse_echo(result.body).body, "data");
}

TEST(SessionProgressTest, TheDownloadHookSeesTheTotal) {
    const auto& server = vesk::test::nginx();
    vesk::test::write_file(server.root / "files" / "progress.bin",
                           vesk::test::pattern_bytes(0, 200000));
    session s("vesk-test/1", "", true, false, false);
    std::uint64_t last_total = 0;
    std::uint64_t last_now = 0;
    s.set_download_progress([&](std::uint64_t total, std::uint64_t now) {
        last_total = total;
        last_now = now;
    });
    headers none;
    ASSERT_EQ(s.get(server.url("/files/progress.bin"), none).code, 0);
    EXPECT_EQ(last_total, 200000U);
    EXPECT_EQ(last_now, 200000U);
    // An empty function removes the hook.
    s.set_download_progress({});
    last_total = 0;
    ASSERT_EQ(s.get(server.url("/files/progress.bin"), none).code, 0);
    EXPECT_EQ(last_total, 0U);
}

TEST(SessionProgressTest, TheCancelCheckAbortsTheTransfer) {
    const auto& py = vesk::test::python();
    session s("vesk-test/1", "", true, false, false);
    s.set_cancel_check([] { return true; });
    headers none;
    EXPECT_EQ(s.get(py.url("/echo"), none).code, CURLE_ABORTED_BY_CALLBACK);
    s.set_cancel_check([] { return false; });
    EXPECT_EQ(s.get(py.url("/echo"), none).code, 0);
}

TEST(SessionProgressTest, AnExceptionFromAHookReachesTheCallerAndTheSessionGoesOn) {
    const auto& py = vesk::test::python();
    session s("vesk-test/1", "", true, false, false);
    s.set_upload_progress([](std::uint64_t, std::uint64_t) { throw std::runtime_error("stop"); });
    headers none;
    EXPECT_THROW(static_cast<void>(s.put(py.url("/echo"), "data", none)), std::runtime_error);
    s.set_upload_progress({});
    const auto result = s.get(py.url("/echo/after"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(vesk::test::parse_echo(result.body).request_line, "GET /echo/after HTTP/1.1");
}

}  // namespace
