#pragma once
// Standard input as a description is entered from it: read block by block with a failure told
// apart from the end, or typed line by line at a terminal or console. Typed lines are edited by
// the platform's line editor (POSIX: the BSD line editor; Windows: the console's own), pastes are
// marked where the terminal can mark them, and input left waiting on the terminal is discarded
// when the entry ends, so that nothing typed or pasted for the program reaches the shell.
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk::platform {

// One read of standard input: `count` bytes, or the end (0 bytes, error 0), or a failure (0
// bytes, the errno of it).
struct input_block {
    std::size_t count = 0;  // Bytes read into the buffer.
    int error = 0;          // The errno of a failed read; 0 otherwise.
};

// Reads up to `size` bytes of standard input. A descriptor that has nothing yet (non-blocking,
// EAGAIN) is waited on until it has; a read cut by a signal is made again.
[[nodiscard]] VESK_API input_block read_standard_input(char* data, std::size_t size);

// The system's text for an errno.
[[nodiscard]] VESK_API std::string error_text(int error);

// One line typed at the terminal.
struct typed_line {
    std::string text;     // without its line end, and without terminal escapes
    bool pasted = false;  // its line end came inside a paste the terminal marked
    bool ended = true;    // false: the end of input (or a failure) came instead of a line end
    int error = 0;        // the errno of a failed read; 0 at the end of input
    // An interrupt (interrupt_requested) ended the entry instead; the text is what came before.
    bool interrupted = false;
    bool cut = false;  // the line passed its room: its text went to the overflow, `text` is ""
};

// Takes, in order, the bytes of a line that passed the room its read allowed.
using overflow_sink = std::function<void(std::string_view bytes)>;

// Typed entry at standard input's terminal or console. While it lives the terminal is asked to
// mark pastes (where it can), and keys edit the line; when it goes, marking is off, the
// terminal's modes are as they were, and input still waiting is discarded. Keys typed before it
// took the terminal are kept and mean what they would have meant once it had (an end of input
// typed ahead on POSIX included, which the terminal would otherwise turn into a NUL byte). An
// interrupt or termination signal while it lives ends the entry (a line marked `interrupted`),
// recorded as an interrupt_catcher records it; a second one puts the terminal back before it ends
// the program. Make one only when standard input is a terminal.
class VESK_API typed_entry {
  public:
    typed_entry();
    ~typed_entry();
    typed_entry(const typed_entry&) = delete;
    typed_entry& operator=(const typed_entry&) = delete;

    // The next line. While it holds fewer than `room` characters the line is edited and shown;
    // once more text comes, nothing more is kept, edited or shown: the line so far, then the rest
    // of it as it comes, go to `overflow` (in blocks), and a paste going on then is taken whole,
    // its line ends as CR, so that the line ends at the first line end typed outside a paste.
    // Editing keys and control bytes past the room are dropped. However long the line or the
    // paste, the entry holds no more than the room and a block.
    [[nodiscard]] typed_line read_line(std::size_t room = std::numeric_limits<std::size_t>::max(),
                                       const overflow_sink& overflow = nullptr);

    struct state;

  private:
    std::unique_ptr<state> state_;
};

// Discards input waiting on standard input's terminal or console. Nothing happens when standard
// input is none, or (POSIX) when the program runs in the background of its terminal, where the
// terminal would stop it for asking.
VESK_API void discard_typed_input();

// Calls discard_typed_input when it goes, if `active`: for the program's whole run after a typed
// entry, so that what is typed for it later is not left for the shell either.
class typed_input_discard {
  public:
    // Discards at its end only when `active`.
    explicit typed_input_discard(bool active) : active_(active) {}
    ~typed_input_discard() {
        if (active_) {
            discard_typed_input();
        }
    }
    typed_input_discard(const typed_input_discard&) = delete;
    typed_input_discard& operator=(const typed_input_discard&) = delete;

  private:
    bool active_;
};

}  // namespace vesk::platform
