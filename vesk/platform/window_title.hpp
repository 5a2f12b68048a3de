#pragma once
// The window title as the user had it, put back after the program has shown its own (the
// progress in console_title). Windows reads the console's title when save() is called and sets it
// again in restore(); both return "". A POSIX terminal keeps a stack of titles (xterm's; terminals
// without one ignore the escapes): save() and restore() return the escapes that push and pop it
// (CSI 22;0 t and CSI 23;0 t) for the caller's writer, or "" when standard output is no terminal,
// so that redirected output holds no escape, or one whose type has no titles (see
// terminal_controls.hpp). restore() without a save() does nothing.
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// Keeps the user's window title and puts it back.
class VESK_API window_title_keeper {
  public:
    // Keeps the current title; returns what the caller writes for that ("" on Windows).
    [[nodiscard]] std::string save();
    // Puts the kept title back; returns what the caller writes for that ("" on Windows).
    [[nodiscard]] std::string restore();

  private:
    bool saved_ = false;
    // The Windows title, as UTF-16 code units; unused on POSIX.
    [[maybe_unused]] std::wstring title_;
};

}  // namespace vesk::platform
