#pragma once
// One reflected CRC of 16, 32 or 64 bits: starts with all bits set, finishes inverted, and folds
// bytes in through sliced tables a whole aligned word at a time, or, on long buffers where the CPU
// has carry-less multiply, 128 bytes at a time by folding. Both give the same result for every
// input. Allocates nothing; the running state is one integer. The seven variants of the family
// are instances of this template.
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vesk/export.hpp"
#include "vesk/hash/detail/carryless_fold.hpp"

namespace vesk {

namespace hash::detail {

// T0 is the byte table of the reflected algorithm; each further table advances one byte more,
// so that a word of N bytes is folded with N lookups.
template <std::unsigned_integral State, State Reflected>
constexpr auto make_crc_tables() {
    constexpr std::size_t slices = sizeof(State);
    std::array<std::array<State, 256>, slices> tables{};
    for (unsigned i = 0; i < 256; ++i) {
        State c = static_cast<State>(i);
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) ? static_cast<State>((c >> 1) ^ Reflected) : static_cast<State>(c >> 1);
        }
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < slices; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const State previous = tables[k - 1][i];
            tables[k][i] = static_cast<State>((previous >> 8) ^ tables[0][previous & 0xFFu]);
        }
    }
    return tables;
}

}  // namespace hash::detail

template <std::unsigned_integral State, State Reflected>
// A reflected CRC of State's width with the reflected polynomial Reflected.
class VESK_API basic_crc {
  public:
    // The running state, one integer of the CRC's width.
    using state_type = State;
    // The bytes of a digest.
    static constexpr std::size_t digest_size = sizeof(State);

    // The state before the first byte: all bits set.
    [[nodiscard]] static constexpr State init() noexcept { return static_cast<State>(~State{0}); }

    // Folds `length` bytes into the state, by the fastest path this CPU runs.
    [[nodiscard]] static State update(State state, const void* data, std::size_t length) noexcept {
        if (length < hash::detail::carryless_fold_threshold) {
            return update_sliced(state, data, length);
        }
        return update(hash::detail::fastest_crc_path(), state, data, length);
    }

    // update through a chosen path, one this CPU runs: every path gives the same result, and the
    // tests and the benchmark hold them side by side.
    [[nodiscard]] static State update(hash::detail::crc_path path, State state, const void* data,
                                      std::size_t length) noexcept {
        auto p = static_cast<const unsigned char*>(data);
        if constexpr (hash::detail::carryless_fold_built) {
            if (path != hash::detail::crc_path::tables &&
                length >= hash::detail::carryless_fold_threshold) {
                const std::size_t blocks = length / 16;
                alignas(16) unsigned char folded[16];
                hash::detail::carryless_fold(path, state, p, blocks, folding, folded);
                state = update_sliced(State{0}, folded, sizeof folded);
                p += blocks * 16;
                length -= blocks * 16;
            }
        }
        return update_sliced(state, p, length);
    }

    // The checksum of a state: its bits inverted.
    [[nodiscard]] static constexpr State finish(State state) noexcept {
        return static_cast<State>(~state);
    }

    // The checksum of one buffer.
    [[nodiscard]] static State compute(const void* data, std::size_t length) noexcept {
        return finish(update(init(), data, length));
    }

    // Object form: a running state that starts at init().
    basic_crc() noexcept = default;

    // Folds bytes into the object's state.
    void append(const void* data, std::size_t length) noexcept {
        state_ = update(state_, data, length);
    }

    // The checksum of the bytes appended so far.
    [[nodiscard]] State value() const noexcept { return finish(state_); }

    // Writes the checksum so far, most significant byte first.
    void digest(unsigned char* out) const noexcept { store_big_endian(out, value()); }

    // Writes the checksum of one buffer to `out` (digest_size bytes), most significant byte first.
    static void digest(unsigned char* out, const void* data, std::size_t length) noexcept {
        store_big_endian(out, compute(data, length));
    }

  private:
    // The table loop: what update does on CPUs without carry-less multiply, on short inputs, and on
    // the 16 bytes a fold leaves.
    [[nodiscard]] static State update_sliced(State state, const void* data,
                                             std::size_t length) noexcept {
        auto p = static_cast<const unsigned char*>(data);
        if (length >= word_size) {
            // Run byte-wise to the next aligned address so the word loop reads aligned words.
            const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(p) % word_size;
            if (misalignment != 0) {
                const std::size_t lead = word_size - misalignment;
                state = bytes(state, p, lead);
                p += lead;
                length -= lead;
            }
            for (; length >= word_size; p += word_size, length -= word_size) {
                state = word(static_cast<State>(state ^ load_little_endian(p)));
            }
        }
        return bytes(state, p, length);
    }

    static constexpr std::size_t word_size = sizeof(State);
    static constexpr auto tables = hash::detail::make_crc_tables<State, Reflected>();
    static constexpr hash::detail::fold_constants folding =
        hash::detail::make_fold_constants<State>(Reflected);

    static State bytes(State state, const unsigned char* p, std::size_t length) noexcept {
        for (std::size_t i = 0; i < length; ++i) {
            state = static_cast<State>(tables[0][(state ^ p[i]) & 0xFFu] ^ (state >> 8));
        }
        return state;
    }

    // x is the state with one little-endian word folded in; byte k of it goes through the table
    // that still has (word_size - 1 - k) bytes to advance.
    static State word(State x) noexcept {
        State result = 0;
        for (std::size_t k = 0; k < word_size; ++k) {
            result ^= tables[word_size - 1 - k][(x >> (8 * k)) & 0xFFu];
        }
        return result;
    }

    static State load_little_endian(const unsigned char* p) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            State w;
            std::memcpy(&w, p, sizeof w);
            return w;
        } else {
            State w = 0;
            for (std::size_t k = 0; k < word_size; ++k) {
                w |= static_cast<State>(static_cast<State>(p[k]) << (8 * k));
            }
            return w;
        }
    }

    static void store_big_endian(unsigned char* out, State value) noexcept {
        for (std::size_t k = 0; k < word_size; ++k) {
            out[k] = static_cast<unsigned char>(value >> (8 * (word_size - 1 - k)));
        }
    }

    State state_ = init();
};

}  // namespace vesk
