// The interrupt catcher on POSIX: real signals sent to the process. Each case runs in a child of
// its own (a death test), since what a catcher caught stays recorded for the process's life.
#include "vesk/platform/interrupt.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using vesk::platform::interrupt_catcher;
using vesk::platform::interrupt_requested;
using vesk::platform::interrupted_exit_code;
using vesk::platform::wait_unless_interrupted;

// Exits with 0 when `check` holds, else with 1, so the parent sees the outcome.
#define EXPECT_IN_CHILD(check) \
    EXPECT_EXIT(std::exit((check) ? 0 : 1), testing::ExitedWithCode(0), "")

bool caught_and_answered(int signal_number) {
    const interrupt_catcher catcher;
    if (interrupt_requested() || raise(signal_number) != 0) {
        return false;
    }
    // Alive: the signal was recorded, not obeyed.
    return interrupt_requested() && !wait_unless_interrupted(60'000) &&
           interrupted_exit_code() == 128 + signal_number;
}

TEST(InterruptTest, EachInterruptIsRecordedAndNamesItsExitCode) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        EXPECT_IN_CHILD(caught_and_answered(signal_number));
    }
}

bool wait_ends_at_the_signal() {
    const interrupt_catcher catcher;
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGINT);
    });
    // Without the catcher the wait would run its hour, or the signal would end the process.
    const bool waited_full_time = wait_unless_interrupted(3'600'000);
    sender.join();
    return !waited_full_time && interrupt_requested();
}

TEST(InterruptTest, AWaitEndsWhenTheInterruptComes) {
    EXPECT_IN_CHILD(wait_ends_at_the_signal());
}

bool full_wait_without_interrupt() {
    const interrupt_catcher catcher;
    const auto start = std::chrono::steady_clock::now();
    const bool full = wait_unless_interrupted(50);
    return full && !interrupt_requested() &&
           std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50);
}

TEST(InterruptTest, AWaitWithoutInterruptRunsItsTime) {
    EXPECT_IN_CHILD(full_wait_without_interrupt());
}

TEST(InterruptTest, ASecondInterruptEndsTheProcessAsTheSignalDoes) {
    EXPECT_EXIT(
        {
            const interrupt_catcher catcher;
            raise(SIGINT);
            raise(SIGINT);
            std::exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(InterruptTest, AnInterruptIgnoredBeforeStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_IGN);
            {
                const interrupt_catcher catcher;
                raise(SIGINT);
                if (interrupt_requested()) {
                    std::exit(1);
                }
            }
            std::exit(signal(SIGINT, SIG_DFL) == SIG_IGN ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(InterruptTest, TheCatcherPutsBackTheHandlingThereWasBefore) {
    EXPECT_EXIT(
        {
            { const interrupt_catcher catcher; }
            raise(SIGTERM);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

TEST(InterruptTest, TheProgramEndsByTheSignalItCaughtOnceItHasCleanedUp) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        EXPECT_EXIT(
            {
                {
                    const interrupt_catcher catcher;
                    raise(signal_number);
                }
                // Blocked meanwhile, as a clean-up might leave it: the end still comes by it.
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, signal_number);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
                vesk::platform::end_as_interrupted();
            },
            testing::KilledBySignal(signal_number), "");
    }
}

}  // namespace
