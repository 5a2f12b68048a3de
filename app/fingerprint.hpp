#pragma once
// The fingerprint of a video file: its size and the MD5 digest of its bytes, measured in one
// sequential read, drawn on the progress line once per block of at most 16 MiB. An unreadable
// file, or one whose bytes read differ from its size, is no exception: it gives size 0 and an
// empty digest for the caller to judge, with the system's error number when the system refused.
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
    // Without a digest: the errno of the open, seek or read that failed (EINVAL: not a regular
    // file); 0 when the bytes read differ from the size measured.
    int error = 0;
};

// The outcome of one block read: bytes delivered, whether the end was reached, whether the
// read failed.
struct block_read {
    std::size_t count = 0;
    bool end = false;
    bool failed = false;
    int error = 0;  // the errno of a failed read
    // Where the bytes are when the reader keeps them in a buffer of its own; null: in the buffer
    // it was given.
    const char* bytes = nullptr;
};
using block_reader = std::function<block_read(char* buffer, std::size_t length)>;

// The progress line is drawn once per block of this many bytes (and at the end).
inline constexpr std::size_t fingerprint_block_size = 16 * 1024 * 1024;

// The largest piece read at once, the whole buffer: small enough that the bytes are still in
// the CPU's caches when the digest reads them, large enough that a read costs little per byte.
inline constexpr std::size_t fingerprint_piece_size = 128 * 1024;

[[nodiscard]] file_fingerprint fingerprint_file(const std::string& path, line_printer& out,
                                                const TransferStats::clock& clock);

// The reading loop over any source of `size` bytes: a piece at a time until the source reports
// its end, each block (full, or ended by a short piece) drawn on the progress line, which is
// erased at the end. A failed read, or a count of bytes read other than `size`, gives size 0 and
// an empty digest. An empty source is not read and draws nothing.
[[nodiscard]] file_fingerprint fingerprint_blocks(std::uint64_t size, const block_reader& read,
                                                  line_printer& out,
                                                  const TransferStats::clock& clock);

}  // namespace reelpost
