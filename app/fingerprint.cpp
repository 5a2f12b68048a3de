#include "app/fingerprint.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/interruption.hpp"
#include "vesk/platform/direct_read.hpp"
#include "vesk/platform/read_ahead.hpp"
#include "vesk/platform/regular_file.hpp"

namespace reelpost {

namespace {

struct digest_context_free {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

class md5_digest {
  public:
    md5_digest() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1) {
            throw std::runtime_error("The MD5 digest is not available.");
        }
    }
    void add(const char* bytes, std::size_t count) {
        if (count > 0 && EVP_DigestUpdate(context_.get(), bytes, count) != 1) {
            throw std::runtime_error("The MD5 digest is not available.");
        }
    }
    // Lower-case hexadecimal text of the digest.
    std::string finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) {
            throw std::runtime_error("The MD5 digest is not available.");
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * length);
        for (unsigned int i = 0; i < length; ++i) {
            text += digits[digest[i] >> 4];
            text += digits[digest[i] & 0x0F];
        }
        return text;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, digest_context_free> context_;
};

// The buffer starts on a page, as the page cache's pages do: the kernel's copy into a buffer at
// another offset within its cache lines runs at a fraction of the speed on some processors.
constexpr std::align_val_t page_alignment{4096};

struct page_aligned_free {
    void operator()(char* bytes) const noexcept { ::operator delete[](bytes, page_alignment); }
};

}  // namespace

file_fingerprint fingerprint_file(const std::string& path, line_printer& out,
                                  const TransferStats::clock& clock) {
    // Only a regular file has a size to measure: a FIFO's open would wait for a writer, and a
    // device could be read without end.
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "rb");
    if (!file) {
        return {0, {}, errno};
    }
    std::FILE* const stream = file.get();
    // Pieces go straight into the caller's buffer; a stream buffer would only add a copy. The
    // buffering is chosen before any other operation on the stream, as it must be.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    if (!vesk::platform::seek_file(stream, 0, SEEK_END)) {
        return {0, {}, errno};
    }
    const std::int64_t end = vesk::platform::tell_file(stream);
    if (end < 0 || !vesk::platform::seek_file(stream, 0, SEEK_SET)) {
        return {0, {}, errno};
    }
    // A file the cache does not hold is read past the cache, the next reads under way while
    // the digest works: the disk and the digest take no turns, and no time goes to filling the
    // cache.
    static_assert(vesk::platform::direct_read::read_size % fingerprint_piece_size == 0 &&
                  fingerprint_block_size % vesk::platform::direct_read::read_size == 0);
    if (const std::shared_ptr<vesk::platform::direct_read> direct =
            vesk::platform::direct_read::open_uncached(stream)) {
        return fingerprint_blocks(
            static_cast<std::uint64_t>(end),
            [direct](char*, std::size_t length) {
                const vesk::platform::direct_read::piece piece = direct->next(length);
                return block_read{piece.count, piece.count < length, piece.error != 0, piece.error,
                                  piece.bytes};
            },
            out, clock);
    }
    // Otherwise through the cache, asking for the next block as one starts, so that it arrives
    // while this one is digested.
    vesk::platform::read_sequentially(stream);
    std::uint64_t position = 0;
    std::uint64_t asked_until = 0;
    return fingerprint_blocks(
        static_cast<std::uint64_t>(end),
        [stream, &position, &asked_until](char* buffer, std::size_t length) {
            while (asked_until <= position + fingerprint_block_size) {
                vesk::platform::read_ahead(stream, asked_until, fingerprint_block_size);
                asked_until += fingerprint_block_size;
            }
            errno = 0;
            const std::size_t count = std::fread(buffer, 1, length, stream);
            position += count;
            const bool failed = std::ferror(stream) != 0;
            return block_read{count, std::feof(stream) != 0, failed, failed ? errno : 0};
        },
        out, clock);
}

file_fingerprint fingerprint_blocks(std::uint64_t size, const block_reader& read, line_printer& out,
                                    const TransferStats::clock& clock) {
    md5_digest digest;
    if (size == 0) {
        return {0, digest.finish()};
    }
    TransferStats stats(size, out, clock);
    stats.set_phase(meter_phase::checking);
    const std::uint64_t block_length = std::min<std::uint64_t>(size, fingerprint_block_size);
    const std::size_t piece_length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, fingerprint_piece_size));
    const std::unique_ptr<char[], page_aligned_free> buffer(
        static_cast<char*>(::operator new[](piece_length, page_alignment)));
    std::uint64_t total = 0;
    bool drawn = false;
    const auto give_up = [&](int error) {
        if (drawn) {
            out.erase_line();
        }
        return file_fingerprint{0, {}, error};
    };
    for (bool end = false; !end;) {
        stop_if_interrupted();
        // A block is read in pieces that stay in the CPU's caches while the digest takes them;
        // it ends full or with the first short piece, as one read of the whole block would, and
        // is drawn once.
        std::uint64_t in_block = 0;
        for (;;) {
            const std::size_t asked = static_cast<std::size_t>(
                std::min<std::uint64_t>(piece_length, block_length - in_block));
            const block_read piece = read(buffer.get(), asked);
            if (piece.failed) {
                // Reading again at the same place would fail again; the file cannot be measured.
                return give_up(piece.error);
            }
            in_block += piece.count;
            // A file that grew since it was measured is not the one measured.
            if (total + in_block > size) {
                return give_up(0);
            }
            digest.add(piece.bytes != nullptr ? piece.bytes : buffer.get(), piece.count);
            end = piece.end;
            if (end || piece.count < asked || in_block == block_length) {
                break;
            }
        }
        total += in_block;
        stats.advance(in_block);
        drawn = true;
    }
    // Bytes read that differ from the size measured describe no file (a system file whose size
    // is only nominal, a file cut or grown while it was read): nothing is measured.
    if (total != size) {
        return give_up(0);
    }
    out.erase_line();
    return {size, digest.finish()};
}

}  // namespace reelpost
