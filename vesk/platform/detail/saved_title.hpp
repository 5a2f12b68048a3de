#pragma once
// The console title a window_title_keeper saved, kept where the Windows interrupt handler finds
// it: the ways out that the handler takes itself (a second Ctrl+C, which ends the process at
// once; the window closing; logoff and shutdown, after which the system ends the process) put
// the user's title back before the process goes. Win32 only.
#include <string>

namespace vesk::platform::detail {

// Puts the saved title back, if one is saved, and from then on console_title sets no other:
// the program's own redraws would otherwise set the progress again before the end. Safe on the
// handler's thread while the main thread draws.
void put_saved_title_back() noexcept;

// Sets the console title unless put_saved_title_back has run. The two take turns, so that a
// redraw under way when the handler puts the title back cannot set the progress after it.
void set_title_unless_held_back(const std::wstring& title) noexcept;

}  // namespace vesk::platform::detail
