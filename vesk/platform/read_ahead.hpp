#pragma once
// Hints to the system that a file is read once from start to end, so that the next part is on
// its way from the disk while the current one is being worked on. Hints only: they never fail a
// read, never change what is read, and hold no memory of the process (the pages they bring in
// are the system's cache).
#include <cstdint>
#include <cstdio>

#include "vesk/export.hpp"

namespace vesk::platform {

// Says that the stream's file will be read sequentially (a larger read-ahead window).
VESK_API void read_sequentially(std::FILE* f) noexcept;

// Asks for `length` bytes from `offset` to be read into the cache now, without waiting for them.
VESK_API void read_ahead(std::FILE* f, std::uint64_t offset, std::uint64_t length) noexcept;

}  // namespace vesk::platform
