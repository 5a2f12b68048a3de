#include "vesk/platform/sleep.hpp"

#include <windows.h>

namespace vesk::platform {

void sleep_ms(std::uint64_t milliseconds) {
    // Sleep takes a DWORD, and its largest value means "forever": wait in shorter steps.
    constexpr std::uint64_t longest_step = 0x7FFFFFFF;
    while (milliseconds > 0) {
        const std::uint64_t step = milliseconds < longest_step ? milliseconds : longest_step;
        Sleep(static_cast<DWORD>(step));
        milliseconds -= step;
    }
}

}  // namespace vesk::platform
