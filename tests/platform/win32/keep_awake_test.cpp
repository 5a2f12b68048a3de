// The request to keep the system awake, read back from the thread's execution state: a call
// without ES_CONTINUOUS leaves a continuous request as it is and returns the state before it.
#include "vesk/platform/keep_awake.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

EXECUTION_STATE current_state() {
    return SetThreadExecutionState(0);
}

TEST(KeepAwakeTest, TheRequestHoldsWhileTheObjectLivesAndIsWithdrawnAfter) {
    SetThreadExecutionState(ES_CONTINUOUS);
    {
        const vesk::platform::keep_awake awake;
        EXPECT_EQ(current_state(),
                  static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    EXPECT_EQ(current_state(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

}  // namespace
