// Throughput of the seven CRCs beside their peers, in one run: ISA-L's crc32_gzip_refl,
// crc32_iscsi and crc64_ecma_refl, and zlib's crc32. Each CRC is timed through update (the path
// the library picks for this CPU), through the 128-bit fold and through the table loop alone.
// First every result is checked against the table loop and the peers; a mismatch ends the run
// with status 1. Prints GB/s (10^9 bytes per second) for a page and a large buffer, best of
// several interleaved rounds so that other load on the machine slows every contender alike, and
// the ratios of update to ISA-L (its figure for the same polynomial, its CRC-32 figure for the
// others; goal at least 0.8) and to zlib.
//
//   bench_crc [rounds]
#include <isa-l/crc.h>
#include <isa-l/crc64.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vesk/hash/crc.hpp"

namespace {

constexpr double goal = 0.8;

std::vector<unsigned char> random_bytes(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::mt19937_64 engine(1);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(engine());
    }
    return bytes;
}

// The peers in the variants' own convention: all bits set at the start, inverted at the end.
std::uint64_t isal_crc32(const unsigned char* p, std::size_t n) {
    return crc32_gzip_refl(0, p, n);
}
std::uint64_t isal_crc32c(const unsigned char* p, std::size_t n) {
    return static_cast<std::uint32_t>(
        ~crc32_iscsi(const_cast<unsigned char*>(p), static_cast<int>(n), 0xFFFFFFFFu));
}
std::uint64_t isal_crc64(const unsigned char* p, std::size_t n) {
    return crc64_ecma_refl(0, p, n);
}
std::uint64_t zlib_crc32(const unsigned char* p, std::size_t n) {
    return ::crc32(0L, p, static_cast<uInt>(n));
}

using checksum = std::uint64_t (*)(const unsigned char*, std::size_t);

using vesk::hash::detail::crc_path;

template <typename Crc>
std::uint64_t fastest(const unsigned char* p, std::size_t n) {
    return Crc::compute(p, n);
}
template <typename Crc, crc_path path>
std::uint64_t through(const unsigned char* p, std::size_t n) {
    return Crc::finish(Crc::update(path, Crc::init(), p, n));
}

struct variant {
    const char* name;
    checksum fast;          // update as the library runs it
    checksum fold;          // 128-bit lanes, one to a register
    checksum table;         // the table loop alone
    const char* peer_name;  // ISA-L's function for the same polynomial, or its CRC-32
    checksum peer;
    bool same_polynomial;
};

template <typename Crc>
constexpr variant variant_of(const char* name, const char* peer_name, checksum peer,
                             bool same_polynomial) {
    return {name,
            fastest<Crc>,
            through<Crc, crc_path::fold>,
            through<Crc, crc_path::tables>,
            peer_name,
            peer,
            same_polynomial};
}

const variant variants[] = {
    variant_of<vesk::crc16>("CRC16", "crc32_gzip_refl", isal_crc32, false),
    variant_of<vesk::crc16c>("CRC16C", "crc32_gzip_refl", isal_crc32, false),
    variant_of<vesk::crc16d>("CRC16D", "crc32_gzip_refl", isal_crc32, false),
    variant_of<vesk::crc32>("CRC32", "crc32_gzip_refl", isal_crc32, true),
    variant_of<vesk::crc32c>("CRC32C", "crc32_iscsi", isal_crc32c, true),
    variant_of<vesk::crc32k>("CRC32K", "crc32_gzip_refl", isal_crc32, false),
    variant_of<vesk::crc64>("CRC64", "crc64_ecma_refl", isal_crc64, true),
};

bool has_fold() {
    return vesk::hash::detail::fastest_crc_path() != crc_path::tables;
}

const char* path_name(crc_path path) {
    switch (path) {
        case crc_path::tables:
            return "tables alone (no carry-less multiply)";
        case crc_path::fold:
            return "128-bit carry-less multiply folding";
        case crc_path::wide_fold:
            return "256-bit carry-less multiply folding";
    }
    return "?";
}

// Every result on a few lengths and offsets: each path against the table loop, and where the
// polynomial is shared, against ISA-L and zlib.
bool results_agree(const std::vector<unsigned char>& bytes) {
    bool agree = true;
    for (std::size_t length :
         {std::size_t{0}, std::size_t{63}, std::size_t{4099}, bytes.size() - 16}) {
        for (std::size_t offset : {0, 1, 7, 13}) {
            const unsigned char* p = bytes.data() + offset;
            const auto report = [&](const char* name, const char* other, std::uint64_t a,
                                    std::uint64_t b) {
                if (a != b) {
                    std::printf("MISMATCH %s vs %s, length %zu offset %zu: %llx != %llx\n", name,
                                other, length, offset, static_cast<unsigned long long>(a),
                                static_cast<unsigned long long>(b));
                    agree = false;
                }
            };
            for (const variant& v : variants) {
                const std::uint64_t value = v.fast(p, length);
                report(v.name, "table loop", value, v.table(p, length));
                if (has_fold()) {
                    report(v.name, "128-bit fold", value, v.fold(p, length));
                }
                if (v.same_polynomial) {
                    report(v.name, v.peer_name, value, v.peer(p, length));
                }
            }
            report("CRC32", "zlib crc32", vesk::crc32::compute(p, length), zlib_crc32(p, length));
        }
    }
    return agree;
}

// Best GB/s of `rounds`, each round timing every contender once in turn on 64 MiB of calls.
std::vector<double> best_rates(const std::vector<checksum>& contenders, const unsigned char* p,
                               std::size_t size, int rounds) {
    using clock = std::chrono::steady_clock;
    std::vector<double> best(contenders.size(), 0.0);
    volatile std::uint64_t sink = 0;
    const std::size_t calls = std::max<std::size_t>(1, (std::size_t{64} << 20) / size);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const auto start = clock::now();
            for (std::size_t i = 0; i < calls; ++i) {
                sink = sink + contenders[c](p, size);
            }
            const std::chrono::duration<double> elapsed = clock::now() - start;
            const double rate = static_cast<double>(calls * size) / elapsed.count() / 1e9;
            best[c] = std::max(best[c], rate);
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::size_t large = std::size_t{1} << 20;
    const auto bytes = random_bytes(large + 64);
    if (!results_agree(bytes)) {
        return 1;
    }
    std::printf("All results agree with the table loop, ISA-L and zlib.\n");
    std::printf("update on this CPU: %s\n", path_name(vesk::hash::detail::fastest_crc_path()));

    // The contenders, in this order: the seven through update, through the 128-bit fold and
    // through the tables, then the peers.
    const checksum peers[] = {isal_crc32, isal_crc32c, isal_crc64, zlib_crc32};
    constexpr std::size_t n = std::size(variants);
    std::vector<checksum> contenders;
    for (const variant& v : variants) {
        contenders.push_back(v.fast);
    }
    for (const variant& v : variants) {
        contenders.push_back(has_fold() ? v.fold : v.table);
    }
    for (const variant& v : variants) {
        contenders.push_back(v.table);
    }
    contenders.insert(contenders.end(), std::begin(peers), std::end(peers));

    bool goal_met = true;
    for (std::size_t size : {std::size_t{4} << 10, large}) {
        const auto rate = best_rates(contenders, bytes.data(), size, rounds);
        const auto peer_rate = [&](checksum peer) {
            for (std::size_t i = 0; i < std::size(peers); ++i) {
                if (peers[i] == peer) {
                    return rate[3 * n + i];
                }
            }
            return 0.0;
        };
        const double zlib = rate[3 * n + 3];

        std::printf("\n%zu bytes, GB/s (best of %d rounds)\n", size, rounds);
        std::printf("  %-7s %8s %8s %8s  %-16s %8s %7s  %8s %7s\n", "CRC", "update", "fold128",
                    "tables", "ISA-L", "GB/s", "ratio", "zlib", "ratio");
        for (std::size_t i = 0; i < n; ++i) {
            const variant& v = variants[i];
            const double peer = peer_rate(v.peer);
            const double ratio = rate[i] / peer;
            if (size == large && ratio < goal) {
                goal_met = false;
            }
            const std::string peer_name = std::string(v.peer_name) + (v.same_polynomial ? "" : "*");
            std::printf("  %-7s %8.2f %8.2f %8.2f  %-16s %8.2f %7.2f  %8.2f %7.2f\n", v.name,
                        rate[i], rate[n + i], rate[2 * n + i], peer_name.c_str(), peer, ratio, zlib,
                        rate[i] / zlib);
        }
    }
    std::printf("\n* ISA-L has no function for this polynomial: its CRC-32 figure stands in.\n");
    std::printf("Goal on %zu bytes, update at least %.1f x ISA-L: %s\n", large, goal,
                goal_met ? "met" : "NOT met");
    return 0;
}
