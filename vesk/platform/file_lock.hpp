#pragma once
// An exclusive lock on one byte of a file, taken without waiting, as the mark that something
// (one pending upload, say) is in use by this process. The system keeps the lock: it ends when the
// object is destroyed or when the process ends in any way, a crash or a kill included, so a stale
// mark can never remain. Locks are held by the open file, not by the process: a second lock of the
// same byte fails in the same process too. The file is created (owner-only on POSIX) and left in
// place; its contents are never touched.
#include <cstdint>
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// A lock held on one byte of a file, released when the object goes.
class VESK_API byte_lock {
  public:
    // Holds nothing.
    byte_lock() noexcept = default;
    // Takes over the other's lock, which then holds nothing.
    byte_lock(byte_lock&& other) noexcept;
    // Releases this lock and takes over the other's.
    byte_lock& operator=(byte_lock&& other) noexcept;
    byte_lock(const byte_lock&) = delete;
    byte_lock& operator=(const byte_lock&) = delete;
    ~byte_lock();

    // Whether the lock is held.
    [[nodiscard]] bool held() const noexcept { return handle_ != no_handle; }

  private:
    friend byte_lock try_lock_byte(const std::string& path, std::uint64_t offset);
    static constexpr std::intptr_t no_handle = -1;
    // Closes the handle, which releases its lock, keeping errno; one for each platform.
    static void release(std::intptr_t handle) noexcept;
    // A POSIX descriptor or a Win32 HANDLE.
    std::intptr_t handle_ = no_handle;
};

// Opens (or creates) the file at the UTF-8 `path` and locks the byte at `offset`, which may lie
// beyond the file's end. A symbolic link (on Windows any reparse point) at `path` is never
// followed. A lock that is not held says why in errno: EWOULDBLOCK when another holder has the
// byte, ELOOP when `path` is a link, else the open's or the lock's own error. Any offset below
// 2^62 works.
[[nodiscard]] VESK_API byte_lock try_lock_byte(const std::string& path, std::uint64_t offset);

}  // namespace vesk::platform
