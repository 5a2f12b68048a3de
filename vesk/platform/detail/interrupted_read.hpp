#pragma once
// Windows: the console's line read does not end by itself when an interrupt_catcher takes Ctrl+C,
// so a typed entry names the thread that reads (a thread handle, or null when the read is over)
// and the catcher's handler cancels that thread's read (CancelSynchronousIo) as it records the
// interrupt.

namespace vesk::platform::detail {

void set_interrupted_read(void* thread) noexcept;

}  // namespace vesk::platform::detail
