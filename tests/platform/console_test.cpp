#include "vesk/platform/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/platform/posix/redirected_fd.hpp"
#include "vesk/platform/window_title.hpp"

namespace {

using vesk::testing::redirected_fd;

class fd_closer {
  public:
    explicit fd_closer(int fd) : fd_(fd) {}
    ~fd_closer() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    fd_closer(const fd_closer&) = delete;
    fd_closer& operator=(const fd_closer&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

// A pseudo-terminal pair, both ends closed when it goes; opened() is false where the system has
// none.
class pseudo_terminal {
  public:
    explicit pseudo_terminal(winsize size = {24, 80, 0, 0}) {
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            master_ = slave_ = -1;
        }
    }
    ~pseudo_terminal() {
        for (const int fd : {master_, slave_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;
    [[nodiscard]] bool opened() const { return master_ >= 0; }
    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] int slave() const { return slave_; }

  private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(ConsoleTest, RedirectedStreamsAreNoTerminal) {
    const fd_closer null(open("/dev/null", O_RDWR));
    ASSERT_GE(null.get(), 0);
    const redirected_fd in(STDIN_FILENO, null.get());
    const redirected_fd out(STDOUT_FILENO, null.get());
    EXPECT_FALSE(vesk::platform::stdin_is_terminal());
    EXPECT_FALSE(vesk::platform::stdout_is_terminal());
    EXPECT_EQ(vesk::platform::cursor_column(12), std::nullopt);
    EXPECT_EQ(vesk::platform::console_title("50% 500000/1000000"), "");
    const vesk::platform::redraw_target target = vesk::platform::standard_redraw_target();
    EXPECT_FALSE(target.screen);
    EXPECT_EQ(target.set_title("50% 500000/1000000"), "");
    std::raise(SIGWINCH);  // standard output changed: the width is asked again
    EXPECT_EQ(vesk::platform::terminal_width(), std::nullopt);
}

TEST(ConsoleTest, TerminalWidthIsAskedAgainWhenTheWindowChanges) {
    winsize size{24, 80, 0, 0};
    const pseudo_terminal pty(size);
    if (!pty.opened()) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const int master = pty.master();
    const int slave = pty.slave();
    const redirected_fd out(STDOUT_FILENO, slave);
    std::raise(SIGWINCH);
    EXPECT_EQ(vesk::platform::terminal_width(), 80u);
    // The window narrows; the terminal tells the program with SIGWINCH.
    size.ws_col = 40;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    std::raise(SIGWINCH);
    EXPECT_EQ(vesk::platform::terminal_width(), 40u);
    // Without the signal the width known stays: the terminal is not asked on every redraw.
    size.ws_col = 20;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(vesk::platform::terminal_width(), 40u);
    std::raise(SIGWINCH);
    EXPECT_EQ(vesk::platform::terminal_width(), 20u);
    // A terminal that does not tell its size.
    size.ws_col = 0;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    std::raise(SIGWINCH);
    EXPECT_EQ(vesk::platform::terminal_width(), 0u);
    EXPECT_EQ(vesk::platform::blank_to_line_end(10, 20), "\x1b[K");
}

TEST(ConsoleTest, TerminalGetsTheTitleEscape) {
    const pseudo_terminal pty;
    if (!pty.opened()) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const int slave = pty.slave();
    const redirected_fd in(STDIN_FILENO, slave);
    const redirected_fd out(STDOUT_FILENO, slave);
    EXPECT_TRUE(vesk::platform::stdin_is_terminal());
    EXPECT_TRUE(vesk::platform::stdout_is_terminal());
    EXPECT_EQ(vesk::platform::cursor_column(12), 12u);
    EXPECT_EQ(vesk::platform::cursor_column(0), 0u);
    EXPECT_EQ(vesk::platform::console_title("50% 500000/1000000"), "\x1b]0;50% 500000/1000000\a");
    EXPECT_EQ(vesk::platform::console_title(""), "\x1b]0;\a");
    // Control characters would end the escape early or start another one.
    EXPECT_EQ(vesk::platform::console_title("a\ab\x1b]0;c\n\x7f\xC3\xA9"),
              "\x1b]0;ab]0;c\xC3\xA9\a");
    // C1 controls, as UTF-8 or as the single bytes an 8-bit terminal reads, and broken sequences.
    const struct {
        const char* title;
        const char* shown;
    } c1_cases[] = {
        {"a\xC2\x9C"
         "b",
         "ab"},  // U+009C, string terminator
        {"a\xC2\x9B"
         "31mb",
         "a31mb"},  // U+009B, control sequence introducer
        {"a\x9B"
         "31mb\x9C",
         "a31mb"},                         // the same as single bytes
        {"\xC2\xA0\xC2\x80", "\xC2\xA0"},  // U+00A0 is text, U+0080 is not
        {"\xC0\x9B"
         "x",
         "x"},               // an overlong form
        {"x\xE2\x82", "x"},  // a sequence cut short
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
    };
    for (const auto& c : c1_cases) {
        EXPECT_EQ(vesk::platform::console_title(c.title), std::string("\x1b]0;") + c.shown + '\a')
            << c.title;
    }
}

// TERM as a test sets it, put back when the test ends.
class term_variable {
  public:
    explicit term_variable(const char* value) {
        if (const char* const old = std::getenv("TERM")) {
            saved_ = old;
        }
        if (value != nullptr) {
            setenv("TERM", value, 1);
        } else {
            unsetenv("TERM");
        }
    }
    ~term_variable() {
        if (saved_) {
            setenv("TERM", saved_->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
    }
    term_variable(const term_variable&) = delete;
    term_variable& operator=(const term_variable&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST(ConsoleTest, ATerminalWhoseTypeLacksTitlesAndTheEraseGetsPlainText) {
    const pseudo_terminal pty;
    if (!pty.opened()) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const int slave = pty.slave();
    const redirected_fd out(STDOUT_FILENO, slave);
    const struct {
        const char* term;
        bool titles;
        bool erase;
    } cases[] = {{nullptr, false, false}, {"", false, false},     {"dumb", false, false},
                 {"vt100", false, true},  {"linux", false, true}, {"xterm-256color", true, true}};
    for (const auto& c : cases) {
        const term_variable term(c.term);
        const std::string name = c.term == nullptr ? "unset" : c.term;
        EXPECT_EQ(vesk::platform::console_title("t"), c.titles ? "\x1b]0;t\a" : "") << name;
        const vesk::platform::redraw_target target = vesk::platform::standard_redraw_target();
        EXPECT_TRUE(target.screen) << name;
        EXPECT_EQ(target.set_title("t"), c.titles ? "\x1b]0;t\a" : "") << name;
        vesk::platform::window_title_keeper keeper;
        EXPECT_EQ(keeper.save(), c.titles ? "\x1b[22;0t" : "") << name;
        EXPECT_EQ(keeper.restore(), c.titles ? "\x1b[23;0t" : "") << name;
        // Without the erase, spaces blank the row up to its last column but one.
        EXPECT_EQ(vesk::platform::blank_to_line_end(70, 80),
                  c.erase ? "\x1b[K" : std::string(9, ' '))
            << name;
        EXPECT_EQ(vesk::platform::blank_to_line_end(79, 80), c.erase ? "\x1b[K" : "") << name;
    }
}

}  // namespace
