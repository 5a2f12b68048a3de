#pragma once
// Writes to a pipe whose reader has gone, as a failed write and not the end of the program: the
// caller's stream reports the failure and the program decides. POSIX ignores SIGPIPE for that
// (EPIPE then comes back); Windows has no such signal and already reports the write as failed.
#include "vesk/export.hpp"
namespace vesk::platform {

// Makes a write to a pipe without a reader fail with EPIPE instead of ending the program.
VESK_API void report_broken_pipes_as_write_errors();

}  // namespace vesk::platform
