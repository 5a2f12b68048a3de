#include "vesk/platform/sleep.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>

namespace {

void ignore_signal(int) {}

TEST(SleepTest, WaitsAtLeastTheTimeAcrossSignals) {
    // A signal arriving mid-wait must not cut it short.
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer{};
    timer.it_value.tv_usec = 10'000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    const auto start = std::chrono::steady_clock::now();
    vesk::platform::sleep_ms(60);
    const auto waited = std::chrono::steady_clock::now() - start;

    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(60));
}

TEST(SleepTest, ZeroReturns) {
    vesk::platform::sleep_ms(0);
}

}  // namespace
