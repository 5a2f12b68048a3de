#pragma once
// Opening a file that must be an ordinary file on disk (a video, a settings file): the open never
// waits (a FIFO with no writer, a device), and anything that is not a regular file is refused
// before a byte is read, so a caller can neither hang nor read an endless stream.
#include <string>

#include "vesk/export.hpp"
#include "vesk/platform/file.hpp"

namespace vesk::platform {

// Opens an existing regular file for reading; `mode` is "r" or "rb". Null on failure, with errno
// set by the failing call, or EINVAL for a path that is not a regular file (FIFO, device,
// directory, socket) and for any other mode.
[[nodiscard]] VESK_API file_handle open_regular_file(const std::string& path, const char* mode);

}  // namespace vesk::platform
