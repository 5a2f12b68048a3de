#include "vesk/platform/terminal_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/platform/posix/redirected_fd.hpp"

namespace {

using vesk::testing::redirected_fd;

std::string read_to_end() {
    std::string text;
    char block[64];
    for (;;) {
        const vesk::platform::input_block got =
            vesk::platform::read_standard_input(block, sizeof block);
        EXPECT_EQ(got.error, 0);
        if (got.count == 0 || got.error != 0) {
            return text;
        }
        text.append(block, got.count);
    }
}

TEST(TerminalInputTest, ANonBlockingPipeIsWaitedOut) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(write(ends[1], "first, ", 7), 7);
    std::thread writer([&ends] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(write(ends[1], "second", 6), 6);
        close(ends[1]);
    });
    {
        const redirected_fd in(STDIN_FILENO, ends[0]);
        EXPECT_EQ(read_to_end(), "first, second");
    }
    writer.join();
    close(ends[0]);
}

TEST(TerminalInputTest, ADirectoryIsAFailureNotTheEnd) {
    const int directory = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    char block[16];
    vesk::platform::input_block got;
    {
        const redirected_fd in(STDIN_FILENO, directory);
        got = vesk::platform::read_standard_input(block, sizeof block);
    }
    close(directory);
    EXPECT_EQ(got.count, 0u);
    EXPECT_EQ(got.error, EISDIR);
    EXPECT_EQ(vesk::platform::error_text(got.error), "Is a directory");
}

// Past its room a line goes to the overflow: the editor's part, then the rest as typed, editing
// keys and controls dropped, a paste taken whole up to the first Enter typed outside it; the next
// line is edited as ever.
TEST(TerminalInputTest, ALinePastItsRoomGoesToTheOverflowWithTheRestOfItsPaste) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    std::string overflow;
    std::vector<vesk::platform::typed_line> lines;
    {
        const redirected_fd in(STDIN_FILENO, slave);
        const redirected_fd out(STDOUT_FILENO, slave);
        vesk::platform::typed_entry entry;
        const std::string keys = "abcdef\x1b[Dg\x01h\x1b[200~x\ry\x1b[201~z\rnext\r";
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        const auto sink = [&overflow](std::string_view bytes) { overflow += bytes; };
        lines.push_back(entry.read_line(4, sink));
        lines.push_back(entry.read_line(4, sink));
    }
    close(master);
    close(slave);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].cut);
    EXPECT_TRUE(lines[0].ended);
    EXPECT_FALSE(lines[0].pasted);
    EXPECT_EQ(lines[0].text, "");
    EXPECT_EQ(overflow, "abcdefghx\ryz");
    EXPECT_FALSE(lines[1].cut);
    EXPECT_EQ(lines[1].text, "next");
}

}  // namespace
