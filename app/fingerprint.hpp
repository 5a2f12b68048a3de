#pragma once
// The fingerprint of a video file: its size and the MD5 digest of its bytes, measured in one
// sequential read in blocks of at most 16 MiB while the progress line shows how far it got. An
// unreadable file is no exception: it gives size 0 and an empty digest for the caller to judge.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/line_printer.hpp"
#include "app/transfer_stats.hpp"

namespace reelpost {

struct file_fingerprint {
    std::uint64_t size = 0;
    std::string md5;  // 32 lower-case hexadecimal digits; empty when the file could not be read
};

// The outcome of one block read: bytes delivered, whether the end was reached, whether the
// read failed.
struct block_read {
    std::size_t count = 0;
    bool end = false;
    bool failed = false;
};
using block_reader = std::function<block_read(char* buffer, std::size_t length)>;

// The largest block read at once; it caps the memory used for any file size.
inline constexpr std::size_t fingerprint_block_size = 16 * 1024 * 1024;

[[nodiscard]] file_fingerprint fingerprint_file(const std::string& path, line_printer& out,
                                                const TransferStats::clock& clock);

// The reading loop over any source of `size` bytes: a block at a time until the source reports
// its end, each block drawn on the progress line, which is erased at the end. A failed read ends
// the loop with size 0 and an empty digest. An empty source is not read and draws nothing.
[[nodiscard]] file_fingerprint fingerprint_blocks(std::uint64_t size, const block_reader& read,
                                                  line_printer& out,
                                                  const TransferStats::clock& clock);

}  // namespace reelpost
