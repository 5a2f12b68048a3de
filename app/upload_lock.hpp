#pragma once
// The mark that a pending upload is being sent by this run: a lock on the byte at its
// continuation ID in reelpost.db.lock beside the database, held by the system for as long as the
// run lives, so that a second run of the same ID is refused while the first sends, and a run that
// crashed or was killed leaves no mark behind.
#include <cstdint>
#include <string>

#include "vesk/platform/file_lock.hpp"

namespace reelpost {

// The lock file, in the working directory that open_store entered.
inline constexpr const char* upload_lock_file = "reelpost.db.lock";

// Takes the mark of `id` without waiting. Throws std::runtime_error "Continuation ID is being
// uploaded by another run." when another run holds it, "Could not mark the upload as in use: "
// and a sentence naming the link when the lock file is a symbolic link (which could point it
// anywhere), and the same start with the system's text when it cannot be opened or locked.
[[nodiscard]] vesk::platform::byte_lock lock_upload(std::int64_t id,
                                                    const std::string& path = upload_lock_file);

}  // namespace reelpost
