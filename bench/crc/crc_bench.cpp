// Bytes per second of each CRC over a page-sized and a large buffer; zlib's crc32 runs beside
// CRC32 as the yardstick.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "vesk/hash/crc.hpp"

namespace {

// One random megabyte; every run reads its first `size` bytes.
const std::vector<unsigned char>& random_megabyte() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(1 << 20);
        std::mt19937 engine(1);
        for (auto& x : b) {
            x = static_cast<unsigned char>(engine());
        }
        return b;
    }();
    return bytes;
}

template <typename Crc>
void crc(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto& bytes = random_megabyte();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Crc::compute(bytes.data(), size));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

void zlib_crc32(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto& bytes = random_megabyte();
    for (auto _ : state) {
        benchmark::DoNotOptimize(::crc32(0L, bytes.data(), static_cast<uInt>(size)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

constexpr std::int64_t page = 4 << 10;
constexpr std::int64_t large = 1 << 20;

BENCHMARK(crc<vesk::crc16>)->Name("CRC16")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc16c>)->Name("CRC16C")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc16d>)->Name("CRC16D")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc32>)->Name("CRC32")->Arg(page)->Arg(large);
BENCHMARK(zlib_crc32)->Name("zlib_crc32")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc32c>)->Name("CRC32C")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc32k>)->Name("CRC32K")->Arg(page)->Arg(large);
BENCHMARK(crc<vesk::crc64>)->Name("CRC64")->Arg(page)->Arg(large);

}  // namespace
