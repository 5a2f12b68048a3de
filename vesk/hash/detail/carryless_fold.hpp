#pragma once
// Carry-less multiply folding for any reflected CRC of 16 to 64 bits, used by basic_crc on CPUs
// that have PCLMULQDQ. Folding multiplies the bytes seen so far by a power of x modulo the
// polynomial, so that a long buffer shrinks to 16 bytes with the same CRC; the table loop then
// finishes those 16 bytes and the tail. Only the constants depend on the polynomial.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "vesk/export.hpp"

namespace vesk::hash::detail {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
inline constexpr bool carryless_fold_built = true;
#else
inline constexpr bool carryless_fold_built = false;
#endif

// Below this many bytes the table loop alone is as fast as setting up the fold.
inline constexpr std::size_t carryless_fold_threshold = 32;

// Eight 16-byte lanes are folded side by side to hide the multiplier's latency.
inline constexpr std::size_t carryless_fold_lanes = 8;

// distance[j - 1] advances a 16-byte lane by j lanes (128 * j bits): its first word multiplies the
// lane's leading 64 bits, its second the trailing 64 bits.
struct fold_constants {
    std::uint64_t distance[carryless_fold_lanes][2];
};

// The constants of the reflected polynomial `reflected` of State's width. A 64-bit value here has
// bit i as the coefficient of x^(63 - i), as the CRC's bytes read little-endian do; the carry-less
// product of two such values comes out one place short, hence the powers of x less one below.
template <std::unsigned_integral State>
constexpr fold_constants make_fold_constants(State reflected) {
    constexpr int width = std::numeric_limits<State>::digits;
    static_assert(width >= 16 && width <= 64);
    // The polynomial without its top term, bit d the coefficient of x^d.
    std::uint64_t polynomial = 0;
    for (int d = 0; d < width; ++d) {
        if ((reflected >> (width - 1 - d)) & 1u) {
            polynomial |= std::uint64_t{1} << d;
        }
    }
    const std::uint64_t top = std::uint64_t{1} << (width - 1);
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    const auto reflect = [](std::uint64_t r) {
        std::uint64_t out = 0;
        for (int d = 0; d < 64; ++d) {
            if ((r >> d) & 1u) {
                out |= std::uint64_t{1} << (63 - d);
            }
        }
        return out;
    };

    fold_constants constants{};
    // remainder is x^e mod the polynomial, stepped one power at a time.
    std::uint64_t remainder = 1;
    constexpr int highest = 128 * static_cast<int>(carryless_fold_lanes) + 63;
    for (int e = 0; e <= highest; ++e) {
        for (std::size_t j = 1; j <= carryless_fold_lanes; ++j) {
            const int bits = 128 * static_cast<int>(j);
            if (e == bits + 63) {
                constants.distance[j - 1][0] = reflect(remainder);
            }
            if (e == bits - 1) {
                constants.distance[j - 1][1] = reflect(remainder);
            }
        }
        const bool carry = (remainder & top) != 0;
        remainder = (remainder << 1) & mask;
        if (carry) {
            remainder ^= polynomial;
        }
    }
    return constants;
}

// The ways basic_crc can fold bytes in: its tables alone, or carry-less multiply folding of
// 128-bit lanes one to a register (PCLMULQDQ) or two to a register (VPCLMULQDQ with AVX2).
enum class crc_path { tables, fold, wide_fold };

// The fastest path this CPU runs; the same answer for the whole run.
[[nodiscard]] VESK_API crc_path fastest_crc_path() noexcept;

// Folds `blocks` (at least one) 16-byte blocks at p, with `state` XORed into the first of them,
// and writes to out 16 bytes whose CRC from a zero state equals the blocks' CRC from `state`.
// `path` is fold or wide_fold, and one the CPU runs.
VESK_API void carryless_fold(crc_path path, std::uint64_t state, const unsigned char* p,
                             std::size_t blocks, const fold_constants& constants,
                             unsigned char* out) noexcept;

}  // namespace vesk::hash::detail
