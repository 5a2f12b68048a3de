#include "vesk/platform/terminal_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
