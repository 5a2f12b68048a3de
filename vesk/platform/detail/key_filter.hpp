#pragma once
// Bytes from a terminal's keyboard as a line editor should get them: keys the editor knows
// (arrows, Home/End, Delete, word moves, Alt+letter) pass as their sequences, every other escape
// sequence is dropped whole, and bracketed-paste marks are taken out and remembered. Inside a
// paste the bytes are text, never editing commands: control bytes other than TAB and the line
// ends are dropped, escape sequences too, and a CR LF line end is one line end.
#include <string>

namespace vesk::platform::detail {

class key_filter {
  public:
    // Takes one byte; appends what the editor gets to `out`.
    void take(unsigned char byte, std::string& out);
    // Nothing more came for a while: a sequence begun is over (and dropped).
    void pause();
    // A sequence is begun: a pause ends it.
    [[nodiscard]] bool inside_sequence() const { return mode_ != mode::text; }
    // Between the marks of a paste.
    [[nodiscard]] bool in_paste() const { return paste_; }

  private:
    enum class mode { text, escape, csi, ss3, string, string_escape, c1 };

    void end_csi(unsigned char final, std::string& out);

    mode mode_ = mode::text;
    std::string sequence_;  // the parameters of a CSI sequence, bounded
    bool paste_ = false;
    bool last_cr_ = false;
};

}  // namespace vesk::platform::detail
