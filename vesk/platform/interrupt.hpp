#pragma once
// The user's request to stop, taken as an answer rather than a sudden death. While an
// interrupt_catcher lives, an interrupt (SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break, the
// closing of the window, logoff or shutdown on a Windows console) ends no process: the handler
// only records it and wakes a wait_unless_interrupted, and the program's own loops ask
// interrupt_requested() and end their work. A second interrupt before the program has stopped
// takes the platform's own way out at once, for a program that does not stop in time (Windows:
// the process ends with STATUS_CONTROL_C_EXIT). On Windows, where the system ends the process
// itself some seconds after the window closed or the session ends, and on a second interrupt,
// the handler puts back the console title a window_title_keeper saved before the process goes.
// An interrupt that was ignored when the catcher was made (a background job's) stays ignored.
// One catcher at a time, on the main thread.
#include <cstdint>

#include "vesk/export.hpp"

namespace vesk::platform {

// While it lives, an interrupt is recorded instead of ending the process.
class VESK_API interrupt_catcher {
  public:
    interrupt_catcher();
    // Puts back the handling there was before; an interrupt caught stays recorded.
    ~interrupt_catcher();
    interrupt_catcher(const interrupt_catcher&) = delete;
    interrupt_catcher& operator=(const interrupt_catcher&) = delete;
};

// Whether a catcher has caught an interrupt since the program started.
[[nodiscard]] VESK_API bool interrupt_requested();

// The exit code of a program that an interrupt ended, as the platform's shells and scripts know
// it: 128 + the signal's number on POSIX (130 for SIGINT, 143 for SIGTERM), STATUS_CONTROL_C_EXIT
// (0xC000013A) on Windows.
[[nodiscard]] VESK_API int interrupted_exit_code();

// Ends the process as the interrupt a catcher caught would have ended it, once the program has
// cleaned up: POSIX puts the signal's default action back and raises it, so that a shell sees a
// child the signal ended and stops the loop or script it runs (an exit code of 130 would not);
// Windows exits with STATUS_CONTROL_C_EXIT. C streams are flushed first.
[[noreturn]] VESK_API void end_as_interrupted();

// Waits `milliseconds`, or less when an interrupt is caught meanwhile. False when the wait ended
// with an interrupt caught (also one caught before the call), true when it ran its full time.
[[nodiscard]] VESK_API bool wait_unless_interrupted(std::uint64_t milliseconds);

}  // namespace vesk::platform
