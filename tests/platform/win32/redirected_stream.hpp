#pragma once
// Points a C library descriptor (0, 1, 2) at a system handle for one scope, as a shell's
// redirection would, then restores it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace vesk::testing {

class redirected_stream {
  public:
    // Takes over `handle`: it is closed with the redirection.
    redirected_stream(int fd, HANDLE handle) : fd_(fd), saved_(_dup(fd)) {
        std::fflush(nullptr);
        const int target = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
        _dup2(target, fd_);
        _close(target);
    }
    ~redirected_stream() {
        std::fflush(nullptr);
        if (saved_ >= 0) {
            _dup2(saved_, fd_);
            _close(saved_);
        }
    }
    redirected_stream(const redirected_stream&) = delete;
    redirected_stream& operator=(const redirected_stream&) = delete;

  private:
    int fd_;
    int saved_;
};

// A handle for CreateFileW's usual open of an existing name (NUL, CONIN$, CONOUT$).
inline HANDLE open_existing(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace vesk::testing
