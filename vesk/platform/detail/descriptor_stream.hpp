#pragma once
// Streams over descriptors the platform's own open calls made, one rule for every such open:
// on failure the descriptor is closed and the errno that explains the failure is kept. Used
// inside vesk/platform only.
#include "vesk/platform/file.hpp"

namespace vesk::platform::detail {

// Closes fd without losing the errno of the failure that made the caller give up.
void close_keeping_errno(int fd) noexcept;

// A stream with the given access ("r", "w+", ...) over fd, which it then owns; null when the
// stream cannot be made, fd closed and the errno of that failure kept.
[[nodiscard]] file_handle stream_over_descriptor(int fd, const char* access);

}  // namespace vesk::platform::detail
