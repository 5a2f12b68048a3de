#include "vesk/platform/read_ahead.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_directory.hpp"
#include "vesk/platform/regular_file.hpp"

namespace {

// The hints are asked for as the fingerprint asks for them, mid-read, at the end and beyond it:
// the stream goes on from where it was and reads the same bytes.
TEST(ReadAheadTest, HintsLeaveThePositionAndTheBytesAsTheyWere) {
    const vesk::testing::temp_directory dir;
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    const std::string path = dir.write("video.bin", bytes);
    const vesk::platform::file_handle f = vesk::platform::open_regular_file(path, "rb");
    ASSERT_TRUE(f);
    vesk::platform::read_sequentially(f.get());
    const struct {
        std::uint64_t offset;
        std::uint64_t length;
    } hints[] = {{0, 0},
                 {0, 1},
                 {100000, 200000},
                 {299999, UINT64_C(1) << 40},
                 {UINT64_C(1) << 50, 16 << 20}};
    std::string read;
    char piece[1000];
    for (const auto& hint : hints) {
        vesk::platform::read_ahead(f.get(), hint.offset, hint.length);
        const std::size_t got = std::fread(piece, 1, sizeof piece, f.get());
        ASSERT_EQ(got, sizeof piece) << hint.offset;
        read.append(piece, got);
    }
    EXPECT_EQ(read, bytes.substr(0, read.size()));
}

}  // namespace
