#pragma once
// Reading a file the system's cache does not hold straight from the disk into buffers of the
// reader's own, the next reads already under way while the caller works on the bytes at hand, all
// on the calling thread. The cache is neither filled nor read: filling it would cost the reading
// thread about a third of the time an MD5 takes over the same bytes. Linux only (O_DIRECT and
// the kernel's asynchronous reads); elsewhere, for a file whose first block the cache holds, and
// on a file system that cannot read directly, open_uncached gives nothing and the caller reads
// the file as usual.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "vesk/export.hpp"

namespace vesk::platform {

// One pass over one file past the cache, from its start to its end.
class VESK_API direct_read {
  public:
    // Bytes of each read.
    static constexpr std::size_t read_size = 512 * 1024;
    // Reads kept under way; the memory held is read_size times this.
    static constexpr std::size_t reads_in_flight = 8;

    // The bytes of one call to next.
    struct piece {
        // Where they are, valid until the next call.
        const char* bytes = nullptr;
        // How many.
        std::size_t count = 0;
        // The system's error of a read that failed; 0 otherwise.
        int error = 0;
    };

    // A reader from the start of the regular file `f` is open on (a second opening of the same
    // file, so the stream stays as it is), or null (see above).
    [[nodiscard]] static std::unique_ptr<direct_read> open_uncached(std::FILE* f);

    direct_read(const direct_read&) = delete;
    direct_read& operator=(const direct_read&) = delete;
    // Waits for the reads still under way, then lets the file go.
    ~direct_read();

    // `length` of the next bytes in file order (a length that divides read_size); fewer only at
    // the end of the file (0 after it) or when a read failed (error set, count 0).
    [[nodiscard]] piece next(std::size_t length);

    // The descriptor, the reads under way and their buffers (the platform's own).
    struct state;

  private:
    explicit direct_read(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

}  // namespace vesk::platform
