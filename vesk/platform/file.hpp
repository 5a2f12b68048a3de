#pragma once
// Byte streams with 64-bit positions: C streams held by a unique_ptr that closes them, opening
// (also with owner-only permissions for files holding secrets), seeking, telling and truncation
// that work beyond 4 GiB on every platform. Failures come back as null / false / -1 with errno set.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// Closes a C stream; the deleter of file_handle.
struct VESK_API file_closer {
    // Closes the stream (a null one is left alone).
    void operator()(std::FILE* f) const noexcept;
};
// A C stream, closed when the handle goes.
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// fopen with the C standard's modes on every platform: "r", "w" or "a", then each of "+", "b"
// and "e" (not inherited by started programs) at most once, "x" once after "w", in any order.
// Without "b" the stream is in the platform's text mode (CR LF on Windows). Any other mode is
// refused with EINVAL and creates nothing. The path is UTF-8. Null on failure (errno set).
[[nodiscard]] VESK_API file_handle open_file(const std::string& path, const char* mode);

// Like open_file, but a file it creates is readable and writable by its owner only (POSIX mode
// 0600); an existing file keeps its mode.
[[nodiscard]] VESK_API file_handle open_private_file(const std::string& path, const char* mode);

// origin is SEEK_SET, SEEK_CUR or SEEK_END; true on success.
[[nodiscard]] VESK_API bool seek_file(std::FILE* f, std::int64_t offset, int origin);

// The current position; -1 on failure.
[[nodiscard]] VESK_API std::int64_t tell_file(std::FILE* f);

// Flushes the stream, then sets the file's size (cutting or extending with zero bytes).
[[nodiscard]] VESK_API bool truncate_file(std::FILE* f, std::uint64_t size);

}  // namespace vesk::platform
