// The time-out settings against a server that goes silent in the middle of a body. libcurl
// measures the stall itself, so each case waits out the 30-second window once.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;

TEST(SessionTimeoutTest, AStalledTransferIsEndedWhenTimeoutsAreOn) {
    session s("vesk-test/1", "", true, true, false);
    headers none;
    // Silent for longer than the 30 seconds below 64 bytes per second that are allowed.
    const auto result = s.get(vesk::test::python().url("/stall?seconds=45"), none);
    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(SessionTimeoutTest, WithoutTimeoutsTheTransferWaitsForTheServer) {
    session s("vesk-test/1", "", true, false, false);
    headers none;
    // Silent for longer than that window, then the body completes.
    const auto result = s.get(vesk::test::python().url("/stall?seconds=33"), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.body, "ab");
}

}  // namespace
