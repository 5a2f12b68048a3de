// Checks the seven CRCs against their catalogue check values, against a bit-at-a-time
// reference over every short length and alignment, CRC32 against zlib, and the carry-less
// multiply folds against the table loop.
#include "vesk/hash/crc.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Plain reflected CRC, one bit at a time: the definition the sliced loops must agree with.
template <typename Crc>
typename Crc::state_type reference_crc(const unsigned char* data, std::size_t length,
                                       typename Crc::state_type reflected) {
    using State = typename Crc::state_type;
    State state = static_cast<State>(~State{0});
    for (std::size_t i = 0; i < length; ++i) {
        state = static_cast<State>(state ^ data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            const bool low = (state & 1u) != 0;
            state = static_cast<State>(state >> 1);
            if (low) {
                state = static_cast<State>(state ^ reflected);
            }
        }
    }
    return static_cast<State>(~state);
}

std::vector<unsigned char> random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(byte(engine));
    }
    return bytes;
}

const std::string check_input = "123456789";

template <typename V>
class CrcFamilyTest : public ::testing::Test {};

struct crc16_case {
    using crc = vesk::crc16;
    static constexpr std::uint64_t reflected = 0xA001, check = 0xB4C8;
};
struct crc16c_case {
    using crc = vesk::crc16c;
    static constexpr std::uint64_t reflected = 0x8408, check = 0x906E;
};
struct crc16d_case {
    using crc = vesk::crc16d;
    static constexpr std::uint64_t reflected = 0x91A0, check = 0xAEFC;
};
struct crc32_case {
    using crc = vesk::crc32;
    static constexpr std::uint64_t reflected = 0xEDB88320u, check = 0xCBF43926u;
};
struct crc32c_case {
    using crc = vesk::crc32c;
    static constexpr std::uint64_t reflected = 0x82F63B78u, check = 0xE3069283u;
};
struct crc32k_case {
    using crc = vesk::crc32k;
    static constexpr std::uint64_t reflected = 0xEB31D82Eu, check = 0x2D3DD0AEu;
};
struct crc64_case {
    using crc = vesk::crc64;
    static constexpr std::uint64_t reflected = 0xC96C5795D7870F42ull, check = 0x995DC9BBDF1939FAull;
};

using variants = ::testing::Types<crc16_case, crc16c_case, crc16d_case, crc32_case, crc32c_case,
                                  crc32k_case, crc64_case>;
TYPED_TEST_SUITE(CrcFamilyTest, variants);

template <typename Case>
typename Case::crc::state_type reference(const unsigned char* data, std::size_t length) {
    using State = typename Case::crc::state_type;
    return reference_crc<typename Case::crc>(data, length, static_cast<State>(Case::reflected));
}

TYPED_TEST(CrcFamilyTest, CheckValueOf123456789) {
    using crc = typename TypeParam::crc;
    EXPECT_EQ(crc::compute(check_input.data(), check_input.size()), TypeParam::check);
    EXPECT_EQ(reference<TypeParam>(reinterpret_cast<const unsigned char*>(check_input.data()),
                                   check_input.size()),
              TypeParam::check);
}

TYPED_TEST(CrcFamilyTest, NoBytesGiveZero) {
    using crc = typename TypeParam::crc;
    EXPECT_EQ(crc::compute(nullptr, 0), 0u);
    EXPECT_EQ(crc::finish(crc::update(crc::init(), nullptr, 0)), 0u);
    crc object;
    EXPECT_EQ(object.value(), 0u);
}

TYPED_TEST(CrcFamilyTest, InitSetsAllBitsAndFinishInverts) {
    using crc = typename TypeParam::crc;
    using State = typename crc::state_type;
    EXPECT_EQ(crc::init(), static_cast<State>(~State{0}));
    EXPECT_EQ(crc::finish(State{0x1234}), static_cast<State>(~State{0x1234}));
}

// Every length 0-64 at every start alignment 0-7 covers the lead-in, the word loop and the tail.
TYPED_TEST(CrcFamilyTest, MatchesBitwiseReferenceAtEveryLengthAndAlignment) {
    using crc = typename TypeParam::crc;
    const auto bytes = random_bytes(64 + 16, 7);
    // Base aligned to 8 so that offset k really is alignment k.
    alignas(8) unsigned char buffer[64 + 16];
    std::copy(bytes.begin(), bytes.end(), buffer);
    for (std::size_t alignment = 0; alignment < 8; ++alignment) {
        for (std::size_t length = 0; length <= 64; ++length) {
            const unsigned char* p = buffer + alignment;
            EXPECT_EQ(crc::compute(p, length), reference<TypeParam>(p, length))
                << "alignment " << alignment << " length " << length;
        }
    }
}

TYPED_TEST(CrcFamilyTest, LongBuffersMatchReference) {
    using crc = typename TypeParam::crc;
    for (std::size_t size : {1000u, 4096u, 65537u, 1u << 20}) {
        const auto bytes = random_bytes(size + 3, static_cast<unsigned>(size));
        EXPECT_EQ(crc::compute(bytes.data() + 3, size),
                  reference<TypeParam>(bytes.data() + 3, size))
            << "size " << size;
    }
}

// Split updates through the object form must not depend on where the pieces end.
TYPED_TEST(CrcFamilyTest, SplitUpdatesEqualOneShot) {
    using crc = typename TypeParam::crc;
    const auto bytes = random_bytes(300, 11);
    const auto whole = crc::compute(bytes.data(), bytes.size());
    for (std::size_t first = 0; first <= 40; ++first) {
        for (std::size_t second : {0u, 1u, 3u, 7u, 13u, 100u}) {
            crc object;
            object.append(bytes.data(), first);
            object.append(bytes.data() + first, second);
            object.append(bytes.data() + first + second, bytes.size() - first - second);
            EXPECT_EQ(object.value(), whole) << first << "+" << second;
        }
    }
    auto state = crc::init();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = crc::update(state, bytes.data() + i, 1);
    }
    EXPECT_EQ(crc::finish(state), whole);
}

TYPED_TEST(CrcFamilyTest, DigestIsBigEndian) {
    using crc = typename TypeParam::crc;
    unsigned char expected[8] = {};
    for (std::size_t k = 0; k < crc::digest_size; ++k) {
        expected[k] =
            static_cast<unsigned char>(TypeParam::check >> (8 * (crc::digest_size - 1 - k)));
    }
    unsigned char one_shot[8] = {};
    crc::digest(one_shot, check_input.data(), check_input.size());
    crc object;
    object.append(check_input.data(), check_input.size());
    unsigned char running[8] = {};
    object.digest(running);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(one_shot[k], expected[k]) << k;
        EXPECT_EQ(running[k], expected[k]) << k;
    }
}

using vesk::hash::detail::crc_path;

// The folding paths this CPU runs; the 256-bit one exists only where the 128-bit one does.
std::vector<crc_path> fold_paths() {
    const crc_path fastest = vesk::hash::detail::fastest_crc_path();
    std::vector<crc_path> paths;
    if (fastest != crc_path::tables) {
        paths.push_back(crc_path::fold);
    }
    if (fastest == crc_path::wide_fold) {
        paths.push_back(crc_path::wide_fold);
    }
    return paths;
}

const char* path_name(crc_path path) {
    return path == crc_path::fold ? "fold" : "wide fold";
}

// Every length up to 4 KiB covers the one-lane fold, the eight lanes with and without whole
// strides and every tail; every start alignment to 16 covers each position of the lanes.
TYPED_TEST(CrcFamilyTest, FoldsMatchTheTableLoopAtEveryLengthAndAlignment) {
    using crc = typename TypeParam::crc;
    const auto paths = fold_paths();
    if (paths.empty()) {
        GTEST_SKIP() << "no carry-less multiply on this CPU: update is the table loop";
    }
    constexpr std::size_t longest = 4096;
    const auto bytes = random_bytes(longest + 16, 23);
    alignas(64) std::array<unsigned char, longest + 16> buffer;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    for (std::size_t alignment = 0; alignment < 16; ++alignment) {
        const unsigned char* p = buffer.data() + alignment;
        for (std::size_t length = 0; length <= longest; ++length) {
            const auto expected = crc::update(crc_path::tables, crc::init(), p, length);
            for (crc_path path : paths) {
                const auto folded = crc::update(path, crc::init(), p, length);
                if (folded != expected) {
                    FAIL() << path_name(path) << " alignment " << alignment << " length " << length;
                }
            }
            ASSERT_EQ(crc::update(crc::init(), p, length), expected)
                << "update, alignment " << alignment << " length " << length;
        }
    }
}

// A running state other than init() enters the fold as its first bits; every split point of a
// buffer long enough for whole strides checks that it does so exactly.
TYPED_TEST(CrcFamilyTest, FoldsCarryTheStateAcrossEverySplitPoint) {
    using crc = typename TypeParam::crc;
    const auto paths = fold_paths();
    if (paths.empty()) {
        GTEST_SKIP() << "no carry-less multiply on this CPU: update is the table loop";
    }
    const auto bytes = random_bytes(1500, 29);
    const auto whole = crc::update(crc_path::tables, crc::init(), bytes.data(), bytes.size());
    for (crc_path path : paths) {
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            auto state = crc::update(path, crc::init(), bytes.data(), split);
            state = crc::update(path, state, bytes.data() + split, bytes.size() - split);
            if (state != whole) {
                FAIL() << path_name(path) << " split at " << split;
            }
        }
        // Three pieces whose middle one sits on and around the lengths where the fold changes.
        for (std::size_t first : {1u, 15u, 64u, 127u, 200u}) {
            for (std::size_t middle : {63u, 64u, 127u, 128u, 129u, 255u, 1000u}) {
                auto state = crc::update(path, crc::init(), bytes.data(), first);
                state = crc::update(path, state, bytes.data() + first, middle);
                state = crc::update(path, state, bytes.data() + first + middle,
                                    bytes.size() - first - middle);
                EXPECT_EQ(state, whole) << path_name(path) << " " << first << "+" << middle;
            }
        }
    }
}

TEST(CrcDigestTest, WritesTheCheckValueBytes) {
    unsigned char out[4];
    vesk::crc32::digest(out, check_input.data(), check_input.size());
    EXPECT_EQ(out[0], 0xCB);
    EXPECT_EQ(out[1], 0xF4);
    EXPECT_EQ(out[2], 0x39);
    EXPECT_EQ(out[3], 0x26);
    unsigned char out16[2];
    vesk::crc16::digest(out16, check_input.data(), check_input.size());
    EXPECT_EQ(out16[0], 0xB4);
    EXPECT_EQ(out16[1], 0xC8);
}

TEST(CrcDigestTest, OneByteAtOddAddress) {
    alignas(2) const unsigned char bytes[2] = {0, '1'};
    const unsigned char* odd = bytes + 1;
    EXPECT_EQ(vesk::crc16::compute(odd, 1),
              reference_crc<vesk::crc16>(odd, 1, static_cast<std::uint16_t>(0xA001)));
}

TEST(Crc32Test, MatchesZlibOnRandomBuffers) {
    for (std::size_t size : {0u, 1u, 5u, 63u, 64u, 1000u, 123457u}) {
        const auto bytes = random_bytes(size + 5, static_cast<unsigned>(size) + 1);
        for (std::size_t offset = 0; offset < 5; ++offset) {
            const auto expected = ::crc32(0L, bytes.data() + offset, static_cast<uInt>(size));
            EXPECT_EQ(vesk::crc32::compute(bytes.data() + offset, size), expected)
                << "size " << size << " offset " << offset;
        }
    }
}

}  // namespace
