#include "app/credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The text as UTF-16 with its byte-order mark, as Notepad saves "Unicode" (little endian) and
// "Unicode big endian".
std::string utf16(std::u16string_view text, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(ReadCredentialsTest, UnicodeFilesAreReadAsUtf8) {
    const std::u16string_view text = u"J\u00f6rg\r\np\u20ac\U0001F511ss\r\nIPv6\r\nEnabled\r\n";
    const credentials expected = {"J\xC3\xB6rg", "p\xE2\x82\xAC\xF0\x9F\x94\x91ss", "IPv6",
                                  "Enabled"};
    vesk::testing::temp_directory dir;
    for (const bool big_endian : {false, true}) {
        const std::string path = dir.write("credentials.txt", utf16(text, big_endian));
        testing::test_console console;
        const credentials read = read_credentials(path, console.printer());
        EXPECT_EQ(read.user, expected.user) << big_endian;
        EXPECT_EQ(read.password, expected.password) << big_endian;
        EXPECT_EQ(read.ip_version, expected.ip_version) << big_endian;
        EXPECT_EQ(read.debug, expected.debug) << big_endian;
    }
    // Lone CR line ends and a missing last line end, as in the byte files; a UTF-16 unit 0x1A
    // (a byte a text-mode stream would take for the end of the file) is read on.
    const std::string path = dir.write("credentials.txt", utf16(u"\u041Aa\rb\rv4", false));
    const credentials read = read_credentials(path);
    EXPECT_EQ(read.user,
              "\xD0\x9A"
              "a");
    EXPECT_EQ(read.password, "b");
    EXPECT_EQ(read.ip_version, "v4");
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

TEST(ReadCredentialsTest, ValuesTheSessionCouldNotSendAreRefusedWithTheirLine) {
    struct refusal_case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string prefix = "Error opening credentials.txt: ";
    const refusal_case cases[] = {
        {"NUL in the password", std::string("alice\nse\0cret\nv4\n", 17),
         "Line 2 holds a NUL byte"},
        {"NUL in the diagnostics word", std::string("a\r\nb\r\nv4\r\non\0", 13),
         "Line 4 holds a NUL byte"},
        {"UTF-16 without its mark", std::string("a\0l\0i\0\r\0\n\0", 10),
         "Line 1 holds a NUL byte"},
        {"a NUL character in UTF-16",
         utf16(std::u16string(u"u\np\nv\0"
                              "4",
                              7),
               false),
         "Line 3 holds a NUL byte"},
        {"a lone low surrogate", utf16(u"u\n\xDC00p\n", true), "Line 2 is not valid UTF-16"},
        {"a high surrogate before a letter", utf16(u"\xD800u\n", false),
         "Line 1 is not valid UTF-16"},
        {"a high surrogate at the end", utf16(u"u\np\xD800", false), "Line 2 is not valid UTF-16"},
        {"half a unit at the end", utf16(u"u\np", false) + "\x41", "Line 2 is not valid UTF-16"},
    };
    vesk::testing::temp_directory dir;
    for (const refusal_case& c : cases) {
        EXPECT_EQ(refusal(dir.write("credentials.txt", c.bytes)), prefix + c.message) << c.name;
    }
    // After the fourth line nothing is read, so nothing there is refused.
    EXPECT_EQ(
        read_credentials(dir.write("credentials.txt", std::string("u\np\nv4\non\n\0", 11))).user,
        "u");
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
