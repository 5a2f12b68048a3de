#include "vesk/platform/terminal_controls.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TerminalControlsTest, TheTypeTellsWhichControlsTheTerminalActsOn) {
    const struct {
        const char* term;
        bool titles;
        bool erase;
        bool paste;
    } cases[] = {
        {"", false, false, false},
        {"dumb", false, false, false},
        {"dumb-emacs-ansi", false, false, false},
        {"vt52", false, false, false},
        {"emacs", false, false, false},
        {"vt100", false, true, false},
        {"vt100-am", false, true, false},
        {"vt220", false, true, false},
        {"linux", false, true, false},
        {"linux-16color", false, true, false},
        {"ansi", false, true, false},
        {"eterm-color", false, true, false},
        {"xterm", true, true, true},
        {"xterm-256color", true, true, true},
        {"screen.xterm-256color", true, true, true},
        {"tmux-256color", true, true, true},
        {"rxvt-unicode", true, true, true},
        // Names that only begin like a type without titles are other types.
        {"vt1000", true, true, true},
        {"linuxish", true, true, true},
        {"dumber", true, true, true},
    };
    for (const auto& c : cases) {
        const vesk::platform::terminal_controls got =
            vesk::platform::controls_of_terminal_type(c.term);
        EXPECT_EQ(got.titles, c.titles) << c.term;
        EXPECT_EQ(got.erase_line, c.erase) << c.term;
        EXPECT_EQ(got.paste_marks, c.paste) << c.term;
    }
}

}  // namespace
