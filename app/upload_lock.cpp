#include "app/upload_lock.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace reelpost {

vesk::platform::byte_lock lock_upload(std::int64_t id, const std::string& path) {
    // IDs are positive: SQLite assigns them from 1, and find_upload finds no other.
    vesk::platform::byte_lock lock =
        vesk::platform::try_lock_byte(path, static_cast<std::uint64_t>(id));
    if (lock.held()) {
        return lock;
    }
    if (errno == EWOULDBLOCK) {
        throw std::runtime_error("Continuation ID is being uploaded by another run.");
    }
    if (errno == ELOOP) {
        throw std::runtime_error("Could not mark the upload as in use: " + path +
                                 " is a symbolic link, which is never followed; remove it and "
                                 "run again.");
    }
    throw std::runtime_error(std::string("Could not mark the upload as in use: ") +
                             std::strerror(errno));
}

}  // namespace reelpost
