#include "vesk/platform/keep_awake.hpp"

#include <windows.h>

namespace vesk::platform {

keep_awake::keep_awake()
    : requested_(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {}

keep_awake::~keep_awake() {
    if (requested_) {
        SetThreadExecutionState(ES_CONTINUOUS);
    }
}

}  // namespace vesk::platform
