#include "app/transfer.hpp"

#include <gtest/gtest.h>

namespace reelpost {
namespace {

TEST(RangeOffsetTest, NumberAfterTheLastDashPlusOne) {
    const struct {
        const char* range;
        std::uint64_t offset;
    } cases[] = {
        {"bytes=0-1048575", 1048576},
        {"bytes=0-0", 1},
        {"499", 500},
        {"bytes=0- 77", 78},
        {"bytes=0-+77", 78},
        {"bytes=0-5368709119", 5368709120},
        {"bytes=0-", 1},
        {"bytes=0-x", 1},
        {"bytes=5-3-9", 10},
        {"", 1},
        {"bytes=0-18446744073709551614", 18446744073709551615u},
        {"bytes=0-18446744073709551615", 18446744073709551615u},
        {"bytes=0-99999999999999999999", 18446744073709551615u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(range_offset(c.range), c.offset) << c.range;
    }
}

}  // namespace
}  // namespace reelpost
