#pragma once
// The controls beyond plain text that the terminal standard output writes to acts on. A POSIX
// terminal tells its type in TERM, and a type that lacks a control shows it as text or takes it
// for something else: there the program writes plain text (the width fitting stays). Windows
// sets the title by a call of its own and blanks rows with spaces, whatever TERM says.
#include <string_view>

#include "vesk/export.hpp"

namespace vesk::platform {

// The controls a terminal acts on, each on or off.
struct terminal_controls {
    bool titles = false;       // the xterm window title: set (OSC 0), push and pop (CSI 22/23 t)
    bool erase_line = false;   // erase to the end of the line (CSI K) and the whole line (CSI 2K)
    bool paste_marks = false;  // bracketed paste, switched by CSI ? 2004 h and l
};

// What a terminal of the type `term` acts on ("" when TERM is unset): none for no type, `dumb`
// and the types that read no ANSI controls (`vt52`, `emacs`); the erase only for the types
// without titles or paste marks (the DEC terminals `vt100` to `vt525`, the `linux` console,
// `ansi`, `cons25`, `eterm`); everything for any other type, the xterm-like ones. A type's
// variants (`vt100-am`, `linux-16color`) go with it.
[[nodiscard]] VESK_API terminal_controls controls_of_terminal_type(std::string_view term);

// Those of the terminal standard output writes to, as TERM tells them now; Windows: the title
// and the erase (the console's own ways), no paste marks.
[[nodiscard]] VESK_API terminal_controls standard_terminal_controls();

}  // namespace vesk::platform
