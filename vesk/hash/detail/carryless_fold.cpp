// Carry-less multiply folding, compiled for generic x86-64: only these functions are built for
// PCLMULQDQ (or VPCLMULQDQ with AVX2), and each runs only after the CPU has said it has them.
#include "vesk/hash/detail/carryless_fold.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <utility>
#endif

namespace vesk::hash::detail {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

#define VESK_CARRYLESS_TARGET __attribute__((target("pclmul,sse2")))
#define VESK_CARRYLESS_WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul")))

constexpr std::size_t lanes = carryless_fold_lanes;

// x times x^(128 * j) modulo the polynomial, still 128 bits wide: each half is multiplied by the
// remainder of the power of x that moves it j lanes on.
VESK_CARRYLESS_TARGET inline __m128i advance(__m128i x, __m128i distance) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, distance, 0x00),
                         _mm_clmulepi64_si128(x, distance, 0x11));
}

VESK_CARRYLESS_TARGET inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The constants that move a lane `count` lanes on.
VESK_CARRYLESS_TARGET inline __m128i distance(const fold_constants& constants, std::size_t count) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants.distance[count - 1]));
}

// The state joins the message as its first bits: the CRC is linear in both.
VESK_CARRYLESS_TARGET inline __m128i first_block(std::uint64_t state, const unsigned char* p) {
    return _mm_xor_si128(load(p), _mm_cvtsi64_si128(static_cast<long long>(state)));
}

// Moves every lane on to where the last one ends, all at once rather than one by one.
template <std::size_t... I>
VESK_CARRYLESS_TARGET inline __m128i join_lanes(const __m128i (&lane)[lanes],
                                                const fold_constants& constants,
                                                std::index_sequence<I...>) {
    __m128i x = lane[lanes - 1];
    ((x = _mm_xor_si128(x, advance(lane[I], distance(constants, lanes - 1 - I)))), ...);
    return x;
}

// Folds the blocks left one at a time into x and writes the 16 bytes that remain.
VESK_CARRYLESS_TARGET inline void fold_rest(__m128i x, const unsigned char* p, std::size_t blocks,
                                            const fold_constants& constants, unsigned char* out) {
    const __m128i one = distance(constants, 1);
    for (; blocks > 0; --blocks, p += 16) {
        x = _mm_xor_si128(advance(x, one), load(p));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

// Fewer blocks than lanes: one lane alone.
VESK_CARRYLESS_TARGET void fold_short(std::uint64_t state, const unsigned char* p,
                                      std::size_t blocks, const fold_constants& constants,
                                      unsigned char* out) {
    fold_rest(first_block(state, p), p + 16, blocks - 1, constants, out);
}

// The registers that hold the lanes: one lane each with PCLMULQDQ, two with VPCLMULQDQ, where
// one instruction multiplies both. Registers go by reference so that no vector value crosses a
// function built for fewer instructions.
struct one_lane {
    using reg = __m128i;
    static constexpr std::size_t lanes_per_reg = 1;
    VESK_CARRYLESS_TARGET static void load(reg& x, const unsigned char* p) { x = detail::load(p); }
    VESK_CARRYLESS_TARGET static void add_state(reg& x, std::uint64_t state) {
        x = _mm_xor_si128(x, _mm_cvtsi64_si128(static_cast<long long>(state)));
    }
    VESK_CARRYLESS_TARGET static void stride(reg& x, const fold_constants& constants) {
        x = distance(constants, lanes);
    }
    VESK_CARRYLESS_TARGET static void fold(reg& x, const reg& stride, const unsigned char* p) {
        x = _mm_xor_si128(advance(x, stride), detail::load(p));
    }
    VESK_CARRYLESS_TARGET static void split(const reg& x, __m128i* lane) { lane[0] = x; }
};

struct two_lanes {
    using reg = __m256i;
    static constexpr std::size_t lanes_per_reg = 2;
    VESK_CARRYLESS_WIDE_TARGET static void load(reg& x, const unsigned char* p) {
        x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    VESK_CARRYLESS_WIDE_TARGET static void add_state(reg& x, std::uint64_t state) {
        x = _mm256_xor_si256(
            x, _mm256_zextsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(state))));
    }
    VESK_CARRYLESS_WIDE_TARGET static void stride(reg& x, const fold_constants& constants) {
        x = _mm256_broadcastsi128_si256(distance(constants, lanes));
    }
    VESK_CARRYLESS_WIDE_TARGET static void fold(reg& x, const reg& stride, const unsigned char* p) {
        const __m256i advanced = _mm256_xor_si256(_mm256_clmulepi64_epi128(x, stride, 0x00),
                                                  _mm256_clmulepi64_epi128(x, stride, 0x11));
        x = _mm256_xor_si256(advanced, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    VESK_CARRYLESS_WIDE_TARGET static void split(const reg& x, __m128i* lane) {
        lane[0] = _mm256_castsi256_si128(x);
        lane[1] = _mm256_extracti128_si256(x, 1);
    }
};

// Folds whole strides of all lanes at once and leaves the lanes in `lane`, p and blocks at what
// is left. Always inlined into a caller built for Registers' instructions; the loops over
// registers are pack expansions so that every lane stays in a register.
template <typename Registers, std::size_t... I>
[[gnu::always_inline]] inline void fold_strides(std::uint64_t state, const unsigned char*& p,
                                                std::size_t& blocks,
                                                const fold_constants& constants,
                                                __m128i (&lane)[lanes], std::index_sequence<I...>) {
    static_assert(sizeof...(I) * Registers::lanes_per_reg == lanes);
    constexpr std::size_t bytes_per_reg = 16 * Registers::lanes_per_reg;
    typename Registers::reg r[sizeof...(I)];
    (Registers::load(r[I], p + bytes_per_reg * I), ...);
    Registers::add_state(r[0], state);
    p += 16 * lanes;
    blocks -= lanes;
    typename Registers::reg stride;
    Registers::stride(stride, constants);
    for (; blocks >= lanes; blocks -= lanes, p += 16 * lanes) {
        (Registers::fold(r[I], stride, p + bytes_per_reg * I), ...);
    }
    (Registers::split(r[I], lane + Registers::lanes_per_reg * I), ...);
}

VESK_CARRYLESS_TARGET void fold_narrow(std::uint64_t state, const unsigned char* p,
                                       std::size_t blocks, const fold_constants& constants,
                                       unsigned char* out) {
    __m128i lane[lanes];
    fold_strides<one_lane>(state, p, blocks, constants, lane, std::make_index_sequence<lanes>());
    fold_rest(join_lanes(lane, constants, std::make_index_sequence<lanes - 1>()), p, blocks,
              constants, out);
}

VESK_CARRYLESS_WIDE_TARGET void fold_wide(std::uint64_t state, const unsigned char* p,
                                          std::size_t blocks, const fold_constants& constants,
                                          unsigned char* out) {
    __m128i lane[lanes];
    fold_strides<two_lanes>(state, p, blocks, constants, lane,
                            std::make_index_sequence<lanes / 2>());
    // The rest runs on 128-bit registers; clearing the upper halves spares it a state switch.
    _mm256_zeroupper();
    fold_rest(join_lanes(lane, constants, std::make_index_sequence<lanes - 1>()), p, blocks,
              constants, out);
}

}  // namespace

crc_path fastest_crc_path() noexcept {
    static const crc_path path = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("pclmul") == 0) {
            return crc_path::tables;
        }
        // The CPU's answer for AVX2 also says whether the system saves the 256-bit registers.
        if (__builtin_cpu_supports("vpclmulqdq") != 0 && __builtin_cpu_supports("avx2") != 0) {
            return crc_path::wide_fold;
        }
        return crc_path::fold;
    }();
    return path;
}

void carryless_fold(crc_path path, std::uint64_t state, const unsigned char* p, std::size_t blocks,
                    const fold_constants& constants, unsigned char* out) noexcept {
    if (blocks < lanes) {
        fold_short(state, p, blocks, constants, out);
    } else if (path == crc_path::wide_fold) {
        fold_wide(state, p, blocks, constants, out);
    } else {
        fold_narrow(state, p, blocks, constants, out);
    }
}

#undef VESK_CARRYLESS_WIDE_TARGET
#undef VESK_CARRYLESS_TARGET

#else

crc_path fastest_crc_path() noexcept {
    return crc_path::tables;
}

void carryless_fold(crc_path, std::uint64_t, const unsigned char*, std::size_t,
                    const fold_constants&, unsigned char*) noexcept {}

#endif

}  // namespace vesk::hash::detail
