#include "vesk/platform/file_lock.hpp"

#include <utility>

namespace vesk::platform {

byte_lock::byte_lock(byte_lock&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)) {}

byte_lock& byte_lock::operator=(byte_lock&& other) noexcept {
    if (this != &other) {
        if (held()) {
            release(handle_);
        }
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

byte_lock::~byte_lock() {
    if (held()) {
        release(handle_);
    }
}

}  // namespace vesk::platform
