// The time-out settings against a server that goes silent in the middle of a body, and a port
// that never answers a connection. libcurl measures the stall itself, so the cases set windows
// of a second or a few and stall the server past them or within them.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/support/child_process.hpp"
#include "vesk/http/session.hpp"

namespace {

using std::chrono::seconds;
using vesk::http::headers;
using vesk::http::session;

// A GET of the server's stalling body (headers and one byte, silence, then the last byte).
vesk::http::transfer_result stalled_get(session& s, double stall_seconds) {
    headers none;
    return s.get(vesk::test::python().url("/stall?seconds=" + std::to_string(stall_seconds)), none);
}

TEST(SessionTimeoutTest, AStalledTransferIsEndedWhenTimeoutsAreOn) {
    session s("vesk-test/1", "", true, true, false);
    s.set_low_speed_window(seconds(1));
    // Silent for longer than the second below 64 bytes per second that is allowed; under the
    // default window the body would complete.
    const auto result = stalled_get(s, 4);
    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(SessionTimeoutTest, WithoutTimeoutsTheTransferWaitsForTheServer) {
    session s("vesk-test/1", "", true, false, false);
    s.set_low_speed_window(seconds(1));
    // Silent for longer than that window, then the body completes: the window is not applied.
    const auto result = stalled_get(s, 2.5);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.body, "ab");
}

TEST(SessionTimeoutTest, AStallWithinTheWindowIsWaitedOut) {
    session s("vesk-test/1", "", true, true, false);
    s.set_low_speed_window(seconds(4));
    const auto result = stalled_get(s, 1);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.body, "ab");
}

TEST(SessionTimeoutTest, AWindowBelowASecondStillChecksForStalls) {
    // libcurl reads a low-speed time of 0 as no check at all.
    session s("vesk-test/1", "", true, true, false);
    s.set_low_speed_window(seconds(0));
    const auto result = stalled_get(s, 4);
    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(SessionTimeoutTest, AConnectionNotMadeWithinTheConnectWindowIsGivenUp) {
    const vesk::testing::unanswered_port nobody;
    session s("vesk-test/1", "", true, true, false);
    s.set_connect_timeout(seconds(1));
    headers none;
    const auto start = std::chrono::steady_clock::now();
    const auto result = s.get("http://127.0.0.1:" + std::to_string(nobody.port()) + "/", none);
    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
    // Far below the default window of 30 seconds, which would end it just the same.
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
}

TEST(SessionTimeoutTest, TheWindowsDefaultToHalfAMinute) {
    const session s("vesk-test/1", "", true, true, false);
    EXPECT_EQ(s.connect_timeout(), seconds(30));
    EXPECT_EQ(s.low_speed_window(), seconds(30));
}

}  // namespace
