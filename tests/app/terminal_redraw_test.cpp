// Progress redraws through printers on standard output, with standard output on a real terminal
// (a pseudo-terminal) or redirected to a file. The transfer reports tens of thousands of times
// per GiB: on a terminal the printer asks about the terminal once and paces the redraws; a file
// gets every redraw as it comes. This binary counts the program's terminal tests of standard
// output by standing in for isatty, which is why it is a binary of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/line_printer.hpp"
#include "app/transfer_stats.hpp"
#include "test_console.hpp"
#include "tests/platform/posix/redirected_fd.hpp"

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

int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

// A new pseudo-terminal whose master side is read all the time, so that no write to the slave
// side ever waits for room.
class pseudo_terminal {
  public:
    pseudo_terminal() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            master_ = slave_ = -1;
            return;
        }
        reader_ = std::thread([this] { read_all(); });
    }
    ~pseudo_terminal() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        for (const int fd : {master_, slave_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    [[nodiscard]] bool ready() const { return slave_ >= 0; }
    [[nodiscard]] int slave() const { return slave_; }

    // What reached the terminal once `piece` arrived, or after a generous time (the terminal
    // hands written bytes on asynchronously).
    std::string text_until(const std::string& piece) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (text_.find(piece) != std::string::npos ||
                    std::chrono::steady_clock::now() > give_up) {
                    return text_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    void read_all() {
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 20) == 1) {
                char buffer[4096];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    text_.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

// Without a connection to ask, what was written is what is shown held.
const std::string final_redraw =
    "\x1b]0;Waiting for the service\a\r Waiting for the service 20000/20000 "
    "[*************************] 100%";

TEST(TerminalRedrawTest, StandardPrinterAsksOncePacesTheRedrawsAndShowsTheEnd) {
    constexpr int reports = 20000;
    std::string text;
    {
        pseudo_terminal terminal;
        if (!terminal.ready()) {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
        // Nothing may report on standard output while it is the terminal under test.
        const vesk::testing::redirected_fd redirect(STDOUT_FILENO, terminal.slave());
        std::int64_t now = 1'000'000;
        counting = true;
        TransferStats stats(reports, line_printer::standard(), [&now] { return now; });
        for (int i = 1; i <= reports; ++i) {
            stats.update(static_cast<std::uint64_t>(i));
        }
        counting = false;
        text = terminal.text_until(final_redraw);
    }
    EXPECT_LE(stdout_terminal_tests.load(), 1) << "the terminal was asked again on redraws";
    EXPECT_EQ(text.rfind("\x1b]0;Uploading 0%\a\r Uploading 1/20000 [", 0), 0u)
        << "the first report is shown";
    // On a terminal the redraw blanks the rest of its row instead of padding it.
    EXPECT_EQ(text.substr(std::min(text.rfind(final_redraw), text.size())), final_redraw + "\x1b[K")
        << "the end is shown";
    // Every redraw written carries the title; far fewer than the reports reached the terminal.
    const int redraws = occurrences(text, "\r ");
    EXPECT_EQ(occurrences(text, "\x1b]0;"), redraws);
    EXPECT_LT(redraws, reports / 10);
}

TEST(TerminalRedrawTest, TerminalGetsAtMostOneRedrawPerIntervalByTheClockGiven) {
    std::string text;
    {
        pseudo_terminal terminal;
        if (!terminal.ready()) {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
        const vesk::testing::redirected_fd redirect(STDOUT_FILENO, terminal.slave());
        testing::manual_steady_clock steady;
        line_printer printer = line_printer::for_standard_output(steady.function());
        std::int64_t seconds = 1'000'000;
        TransferStats stats(20000, printer, [&seconds] { return seconds; });
        // A report every 10 ms for a fifth of a second, a thousand bytes each.
        for (int ms = 10; ms <= 200; ms += 10) {
            stats.update(static_cast<std::uint64_t>(ms) * 100);
            steady.now += std::chrono::milliseconds(10);
        }
        text = terminal.text_until(final_redraw);
    }
    std::string titles;
    for (std::size_t at = text.find("\x1b]0;"); at != std::string::npos;
         at = text.find("\x1b]0;", at + 1)) {
        titles += text.substr(at + 4, text.find('\a', at) - at - 4) + "|";
    }
    EXPECT_EQ(titles,
              "Uploading 5%|Uploading 30%|Uploading 55%|Uploading 80%|Waiting for the service|");
}

TEST(TerminalRedrawTest, RedirectedOutputGetsEveryRedrawAsItComes) {
    char path[] = "/tmp/reelpost-redraw-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    {
        const vesk::testing::redirected_fd redirect(STDOUT_FILENO, file);
        testing::manual_steady_clock steady;
        line_printer printer = line_printer::for_standard_output(steady.function());
        TransferStats stats(2, printer, [] { return std::int64_t{1'000'000}; });
        stats.advance(1);
        stats.advance(0);  // the same line again
        stats.advance(1);
        stats.advance(0);
    }
    close(file);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    const std::string half = "\r 1/2 [************-------------] 50% 0 B/s";
    const std::string whole = "\r 2/2 [*************************] 100% 0 B/s";
    EXPECT_EQ(text.str(), half + half + whole + whole);
}

}  // namespace
}  // namespace reelpost
