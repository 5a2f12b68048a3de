#pragma once
// POSIX: what a signal handler of the platform layer calls to record an interrupt (SIGINT or
// SIGTERM) as an interrupt_catcher does, for a handler of its own that wants the program's loops
// to end the work: interrupt_requested() then answers true and a wait_unless_interrupted wakes.
// Safe in a signal handler.

namespace vesk::platform::detail {

// True when this is the first interrupt recorded since the program started.
[[nodiscard]] bool record_interrupt(int signal_number) noexcept;

}  // namespace vesk::platform::detail
