#include "app/credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <stdexcept>

#include "test_console.hpp"
#include "tests/app/working_directory.hpp"
#include "tests/support/temp_directory.hpp"

namespace reelpost {
namespace {

const std::string warning =
    "Warning: credentials.txt can be read by other users; restrict it with chmod 600.\n";

struct file_case {
    const char* name;
    std::string bytes;
    credentials expected;
};

TEST(ReadCredentialsTest, FourLinesTakenAsWritten) {
    const file_case cases[] = {
        {"LF lines", "alice\nsecret\nv4\non\n", {"alice", "secret", "v4", "on"}},
        {"CR LF lines", "alice\r\nsecret\r\nv6\r\ndebug\r\n", {"alice", "secret", "v6", "debug"}},
        {"no final line end", "alice\nsecret\n4\nd", {"alice", "secret", "4", "d"}},
        {"spaces belong to the value",
         " alice \nse cret \n v4\non \n",
         {" alice ", "se cret ", " v4", "on "}},
        {"lines after the fourth are ignored",
         "u\np\nv4\non\nmore\nlines\n",
         {"u", "p", "v4", "on"}},
        {"two lines", "u\np\n", {"u", "p", "", ""}},
        {"empty file", "", {"", "", "", ""}},
        {"empty lines", "\n\nv6\n", {"", "", "v6", ""}},
        {"lone CR lines", "alice\rsecret\rv4\ron\r", {"alice", "secret", "v4", "on"}},
        {"mixed line ends", "alice\r\nsecret\rv6\non", {"alice", "secret", "v6", "on"}},
        {"CR CR is an empty line", "alice\r\rv4\n", {"alice", "", "v4", ""}},
        {"byte order mark before the user name",
         "\xEF\xBB\xBF"
         "alice\r\npw\r\n",
         {"alice", "pw", "", ""}},
    };
    vesk::testing::temp_directory dir;
    for (const file_case& c : cases) {
        const std::string path = dir.write("credentials.txt", c.bytes);
        testing::test_console console;
        const credentials read = read_credentials(path, console.printer());
        EXPECT_EQ(read.user, c.expected.user) << c.name;
        EXPECT_EQ(read.password, c.expected.password) << c.name;
        EXPECT_EQ(read.ip_version, c.expected.ip_version) << c.name;
        EXPECT_EQ(read.debug, c.expected.debug) << c.name;
        EXPECT_EQ(console.text(), "") << c.name;
    }
}

TEST(ReadCredentialsTest, ReadsFromTheWorkingDirectoryByDefault) {
    vesk::testing::temp_directory dir;
    dir.write("credentials.txt", "bob\npw\n");
    testing::working_directory inside(dir.path());
    testing::test_console console;
    EXPECT_EQ(read_credentials("credentials.txt", console.printer()).user, "bob");
}

TEST(ReadCredentialsTest, MissingFileReportsTheSystemText) {
    vesk::testing::temp_directory dir;
    testing::test_console console;
    try {
        (void)read_credentials(dir.file("credentials.txt"), console.printer());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Error opening credentials.txt: ") + std::strerror(ENOENT));
    }
}

std::string refusal(const std::string& path) {
    testing::test_console console;
    try {
        (void)read_credentials(path, console.printer());
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(console.text(), "") << path;
        return e.what();
    }
    return "no exception";
}

TEST(ReadCredentialsTest, WhatIsNotARegularFileIsRefusedWithoutReading) {
    vesk::testing::temp_directory dir;
    const std::string expected = "Error opening credentials.txt: Not a regular file";
#ifndef _WIN32  // Windows has no FIFOs among its files
    const std::string fifo = dir.file("credentials.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal(fifo), expected) << "a FIFO without a writer";
#endif
#ifdef _WIN32
    EXPECT_EQ(refusal("NUL"), expected) << "a device";
#else
    EXPECT_EQ(refusal("/dev/zero"), expected) << "a device";
#endif
    EXPECT_EQ(refusal(dir.path().string()), expected) << "a directory";
}

TEST(ReadCredentialsTest, AnEndlessLineIsRefused) {
    vesk::testing::temp_directory dir;
    const std::string longest(4096, 'u');
    EXPECT_EQ(read_credentials(dir.write("ok.txt", longest + "\npw\n")).user, longest);
    const std::string path = dir.write("credentials.txt", "alice\n" + longest + "x\nv4\n");
    EXPECT_EQ(refusal(path), "Error opening credentials.txt: A line is longer than 4096 bytes");
    // Without any line end at all, as in a video renamed.
    EXPECT_EQ(refusal(dir.write("video.txt", std::string(1 << 20, 'v'))),
              "Error opening credentials.txt: A line is longer than 4096 bytes");
}

TEST(ReadCredentialsTest, WarnsWhenOthersMayReadOrChangeTheFile) {
    struct mode_case {
        mode_t mode;
        bool warns;
    };
    const mode_case cases[] = {{0600, false}, {0400, false}, {0640, true},
                               {0604, true},  {0620, true},  {0602, true}};
    vesk::testing::temp_directory dir;
    for (const mode_case& c : cases) {
        const std::string path = dir.write("credentials.txt", "u\np\n", c.mode);
        testing::test_console console;
        EXPECT_EQ(read_credentials(path, console.printer()).user, "u");
#if defined(_WIN32)
        // Windows files take their folder's access rules: rather than guess, nothing is said.
        EXPECT_EQ(console.text(), "") << std::oct << c.mode;
#else
        EXPECT_EQ(console.text(), c.warns ? warning : "") << std::oct << c.mode;
#endif
    }
}

}  // namespace
}  // namespace reelpost
