#pragma once
// show_controls: a text from outside the program made safe to print on a terminal or console.
// Control characters would act instead of showing (set the window title, write the clipboard,
// clear or hide the screen), so each byte of one is written as "\x" and two lower-case hex
// digits: the C0 controls except TAB, LF and CR, DEL, the C1 controls U+0080 to U+009F in their
// UTF-8 form (both bytes), and the bytes 0x80 to 0x9F outside any well-formed UTF-8 sequence,
// which a terminal reading single bytes takes as C1 controls. Characters that draw nothing yet
// change what the text shows are written as "\u" and four lower-case hex digits ("\u202e"): the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), the line
// and paragraph separators U+2028 and U+2029, and the zero-width and invisible characters
// (U+180E, U+200B to U+200D, U+2060 to U+2065, U+206A to U+206F, U+FEFF). Everything else is
// kept as is, line ends included, for texts of several lines.
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk {

// The text with its controls and invisible characters written out as escapes; line ends kept.
[[nodiscard]] VESK_API std::string show_controls(std::string_view text);

// show_controls for a text that is one line on the screen (a file name, a digest): LF and CR are
// written as "\x0a" and "\x0d" too, since they would draw what looks like another line or
// overwrite the start of this one.
[[nodiscard]] VESK_API std::string show_line_controls(std::string_view text);

}  // namespace vesk
