#pragma once
// How far the peer of a connected TCP socket lags behind what was written to it: the bytes the
// program handed to the socket that the peer has not acknowledged yet (still in the system's send
// buffer, or sent and unacknowledged). Written bytes minus these are the bytes the peer holds.
// Linux asks with SIOCOUTQ; Windows with SIO_TCP_INFO, which counts the bytes in flight only.
// Nothing when the system cannot tell (another POSIX system, a Windows or Wine without the query,
// no socket).
#include <cstdint>
#include <optional>

#include "vesk/export.hpp"

namespace vesk::platform {

// A socket as the system names it: a file descriptor on POSIX, a SOCKET on Windows.
using socket_handle = std::uintptr_t;

// The bytes written to `socket` that its peer has not acknowledged; nothing when the system
// cannot tell.
[[nodiscard]] VESK_API std::optional<std::uint64_t> unacknowledged_bytes(socket_handle socket);

}  // namespace vesk::platform
