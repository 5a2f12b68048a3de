// Progress redraws on a real terminal (a pseudo-terminal on standard output) through the
// standard printer. The transfer redraws tens of thousands of times per GiB, so a redraw may
// cost its one write and nothing more: the terminal is asked about once, not on every redraw.
// This binary counts the program's terminal tests of standard output by standing in for isatty,
// which is why it is a binary of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "app/line_printer.hpp"
#include "app/transfer_stats.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> stdout_terminal_tests{0};

}  // namespace

extern "C" int isatty(int fd) noexcept {
    using isatty_function = int (*)(int);
    static const auto real = reinterpret_cast<isatty_function>(dlsym(RTLD_NEXT, "isatty"));
    if (counting && fd == STDOUT_FILENO) {
        ++stdout_terminal_tests;
    }
    return real(fd);
}

namespace reelpost {
namespace {

// Standard output on the slave side of a new pseudo-terminal for the life of the object.
class terminal_stdout {
  public:
    terminal_stdout() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            master_ = slave_ = -1;
            return;
        }
        std::cout.flush();
        saved_ = dup(STDOUT_FILENO);
        dup2(slave_, STDOUT_FILENO);
    }
    ~terminal_stdout() {
        if (saved_ >= 0) {
            std::cout.flush();
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        for (const int fd : {master_, slave_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    terminal_stdout(const terminal_stdout&) = delete;
    terminal_stdout& operator=(const terminal_stdout&) = delete;

    [[nodiscard]] bool ready() const { return saved_ >= 0; }

    // What reached the terminal, read until `count` copies of `piece` arrived or a generous
    // time passed (the terminal hands written bytes on asynchronously).
    std::string read_until(const std::string& piece, int count) {
        std::string text;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (occurrences(text, piece) < count && std::chrono::steady_clock::now() < give_up) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 100) == 1) {
                char buffer[4096];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return text;
    }

    static int occurrences(const std::string& text, const std::string& piece) {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos;
             at = text.find(piece, at + piece.size())) {
            ++n;
        }
        return n;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
};

TEST(TerminalRedraw, AsksTheTerminalOnceAndCarriesTheTitleInEveryRedraw) {
    constexpr int redraws = 20;
    std::string text;
    {
        // Nothing may report on standard output while it is the terminal under test.
        terminal_stdout terminal;
        if (!terminal.ready()) {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
        std::int64_t now = 1'000'000;
        counting = true;
        TransferStats stats(redraws * 1000, line_printer::standard(), [&now] { return now; });
        for (int i = 1; i <= redraws; ++i) {
            ++now;
            stats.update(static_cast<std::uint64_t>(i) * 1000);
        }
        counting = false;
        text = terminal.read_until("\a\r ", redraws);
    }
    EXPECT_LE(stdout_terminal_tests.load(), 1) << "the terminal was asked again on redraws";
    EXPECT_EQ(terminal_stdout::occurrences(text, "\x1b]0;"), redraws) << text;
    EXPECT_NE(text.find("\x1b]0;100% 20000/20000\a\r 20000/20000 [*************************] 100%"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace reelpost
