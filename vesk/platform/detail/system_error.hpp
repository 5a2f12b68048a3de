#pragma once
// Win32 error codes as errno: the one mapping every system call of the Win32 platform layer uses
// when it reports a failure through errno. Used by the Win32 implementations only.

namespace vesk::platform::detail {

// The errno value for a Win32 error code (what GetLastError answers). A code no rule names
// gives EIO: the call failed for a reason errno has no word for.
[[nodiscard]] int errno_of(unsigned long code) noexcept;

// Sets errno from GetLastError() after a failing call and returns the value set.
int set_errno_from_last_error() noexcept;

}  // namespace vesk::platform::detail
