#include "vesk/platform/direct_read.hpp"

// Linux: O_DIRECT and the kernel's asynchronous reads (io_setup, io_submit, io_getevents).
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vesk::platform {

namespace {

// The first block of the file tells whether the cache holds it: a file just written or just read
// is read through the cache, which then costs nothing to fill.
constexpr std::size_t probed_bytes = 16 * 1024 * 1024;
// Direct reads start, end and land on multiples of this.
constexpr std::size_t alignment = 4096;

bool mostly_cached(int fd, std::uint64_t size) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, probed_bytes));
    void* const view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        return true;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((length + static_cast<std::size_t>(page) - 1) /
                                        static_cast<std::size_t>(page));
    const bool known = ::mincore(view, length, resident.data()) == 0;
    ::munmap(view, length);
    const auto cached = std::count_if(resident.begin(), resident.end(),
                                      [](unsigned char flags) { return (flags & 1) != 0; });
    return !known || static_cast<std::size_t>(cached) * 2 > resident.size();
}

}  // namespace

struct direct_read::state {
    int fd = -1;
    aio_context_t context = 0;
    char* buffers = nullptr;
    iocb requests[reads_in_flight]{};
    long long results[reads_in_flight]{};
    bool done[reads_in_flight]{};
    std::uint64_t next_offset = 0;
    std::size_t current = 0;  // the read whose bytes are handed out now
    std::size_t used = 0;     // of its bytes
    int error = 0;

    ~state() {
        // Waits for the reads still under way: their buffers go next.
        if (context != 0) {
            ::syscall(SYS_io_destroy, context);
        }
        std::free(buffers);
        if (fd >= 0) {
            ::close(fd);
        }
    }

    char* buffer(std::size_t slot) const { return buffers + slot * read_size; }

    void submit(std::size_t slot) {
        iocb& request = requests[slot];
        request = iocb{};
        request.aio_data = slot;
        request.aio_lio_opcode = IOCB_CMD_PREAD;
        request.aio_fildes = static_cast<std::uint32_t>(fd);
        request.aio_buf = reinterpret_cast<std::uint64_t>(buffer(slot));
        request.aio_nbytes = read_size;
        request.aio_offset = static_cast<std::int64_t>(next_offset);
        next_offset += read_size;
        iocb* list[] = {&request};
        done[slot] = false;
        if (::syscall(SYS_io_submit, context, 1L, list) != 1) {
            results[slot] = -errno;
            done[slot] = true;
        }
    }

    void wait(std::size_t slot) {
        while (!done[slot]) {
            io_event events[reads_in_flight];
            const long got = ::syscall(SYS_io_getevents, context, 1L,
                                       static_cast<long>(reads_in_flight), events, nullptr);
            if (got < 0) {
                // A signal (an interrupt, which the caller looks at between blocks) is no failure.
                if (errno == EINTR) {
                    continue;
                }
                results[slot] = -errno;
                done[slot] = true;
                return;
            }
            for (long i = 0; i < got; ++i) {
                const auto finished = static_cast<std::size_t>(events[i].data);
                results[finished] = events[i].res;
                done[finished] = true;
            }
        }
    }
};

direct_read::direct_read(std::unique_ptr<state> s) : state_(std::move(s)) {}

direct_read::~direct_read() = default;

std::unique_ptr<direct_read> direct_read::open_uncached(std::FILE* f) {
    const int original = ::fileno(f);
    struct stat opened {};
    if (original < 0 || ::fstat(original, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_size <= 0) {
        return nullptr;
    }
    auto s = std::make_unique<state>();
    // The same file again, not the path again: the path may name another file by now.
    const std::string self = "/proc/self/fd/" + std::to_string(original);
    s->fd = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY);
    struct stat reopened {};
    if (s->fd < 0 || ::fstat(s->fd, &reopened) != 0 || reopened.st_dev != opened.st_dev ||
        reopened.st_ino != opened.st_ino ||
        mostly_cached(s->fd, static_cast<std::uint64_t>(opened.st_size)) ||
        ::syscall(SYS_io_setup, static_cast<long>(reads_in_flight), &s->context) != 0) {
        return nullptr;
    }
    s->buffers = static_cast<char*>(std::aligned_alloc(alignment, reads_in_flight * read_size));
    if (s->buffers == nullptr) {
        return nullptr;
    }
    for (std::size_t slot = 0; slot < reads_in_flight; ++slot) {
        s->submit(slot);
    }
    return std::unique_ptr<direct_read>(new direct_read(std::move(s)));
}

direct_read::piece direct_read::next(std::size_t length) {
    state& s = *state_;
    for (;;) {
        if (s.error != 0) {
            return {nullptr, 0, s.error};
        }
        s.wait(s.current);
        const long long result = s.results[s.current];
        if (result < 0) {
            s.error = static_cast<int>(-result);
            continue;
        }
        const auto available = static_cast<std::size_t>(result);
        if (s.used < available) {
            const std::size_t count = std::min(length, available - s.used);
            if (count < length && available == read_size) {
                // A piece across two reads: the caller broke the rule on lengths.
                s.error = EINVAL;
                continue;
            }
            const char* const bytes = s.buffer(s.current) + s.used;
            s.used += count;
            return {bytes, count, 0};
        }
        if (available < read_size) {
            return {nullptr, 0, 0};  // the end of the file
        }
        // The caller is done with this read's bytes: it fetches the file further ahead.
        s.submit(s.current);
        s.current = (s.current + 1) % reads_in_flight;
        s.used = 0;
    }
}

}  // namespace vesk::platform
