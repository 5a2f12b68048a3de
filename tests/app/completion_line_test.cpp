#include "app/completion_line.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

using std::chrono::milliseconds;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

TEST(CompletionLineTest, SizesKeepTheExactCountBesideTheRoundedOne) {
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KiB (1024 bytes)"},
        {3145728, "3.0 MiB (3145728 bytes)"},
        {15000000, "14.3 MiB (15000000 bytes)"},
        // Just below a unit: shown in it, never as 1024.0 of the one below.
        {1073741823, "1.0 GiB (1073741823 bytes)"},
        {1048524, "1023.9 KiB (1048524 bytes)"},
        {6442450944, "6.0 GiB (6442450944 bytes)"},
        {18446744073709551615u, "16.0 EiB (18446744073709551615 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(readable_size(c.bytes)), c.shown) << c.bytes;
    }
}

TEST(CompletionLineTest, DurationsAsPeopleReadThem) {
    const struct {
        long long ms;
        const char* shown;
    } cases[] = {
        {0, "0.0 s"},
        {449, "0.4 s"},
        {9949, "9.9 s"},
        {10000, "10 s"},
        {59499, "59 s"},
        {59500, "1 min 00 s"},
        {245000, "4 min 05 s"},
        {3599499, "59 min 59 s"},
        {3600000, "1 h 00 min"},
        {7620000, "2 h 07 min"},
        {-5, "0.0 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readable_duration(milliseconds(c.ms)), c.shown) << c.ms;
    }
}

TEST(CompletionLineTest, SaysWhatThisRunSentOrThatNothingWasNeeded) {
    EXPECT_EQ(joined(completion_line(3145728, 0, milliseconds(3100))),
              "Upload complete: 3.0 MiB (3145728 bytes) sent in 3.1 s.");
    EXPECT_EQ(joined(completion_line(3145728, 1048576, milliseconds(65000))),
              "Upload complete: 3.0 MiB (3145728 bytes), the last 2.0 MiB (2097152 bytes) of it "
              "sent in 1 min 05 s.");
    EXPECT_EQ(joined(completion_line(733, std::nullopt, milliseconds(20))),
              "Upload complete: the service already held all 733 bytes.");
    // A figure and its unit are one word, never broken apart.
    EXPECT_EQ(completion_line(3145728, 0, milliseconds(3100)),
              (std::vector<std::string>{"Upload", "complete:", "3.0 MiB", "(3145728 bytes)", "sent",
                                        "in", "3.1 s."}));
}

}  // namespace
}  // namespace reelpost
