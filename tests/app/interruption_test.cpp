#include "app/interruption.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

TEST(InterruptionTest, TheScreensWordsAreTheLineAFileGets) {
    for (const std::optional<std::int64_t> id :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(17)}) {
        std::string joined;
        for (const std::string& word : interrupted_words(id)) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        EXPECT_EQ("\n" + joined + "\n", interrupted_message(id));
    }
    // The command that resumes is one word: a narrow window never breaks it.
    EXPECT_EQ(interrupted_words(17).back(), "reelpost --continue 17");
}

}  // namespace
}  // namespace reelpost
