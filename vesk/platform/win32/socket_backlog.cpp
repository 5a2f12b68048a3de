#include "vesk/platform/socket_backlog.hpp"

#include <winsock2.h>

namespace vesk::platform {

namespace {

// SIO_TCP_INFO and its version-0 answer (Windows 10 1703 and later), declared here because the
// headers offer them only to builds that target that version.
constexpr DWORD tcp_info_query = IOC_INOUT | IOC_VENDOR | 39;

struct tcp_info_v0 {
    int state;
    ULONG mss;
    ULONG64 connection_time_ms;
    BOOLEAN timestamps_enabled;
    ULONG rtt_us;
    ULONG min_rtt_us;
    ULONG bytes_in_flight;
    ULONG cwnd;
    ULONG snd_wnd;
    ULONG rcv_wnd;
    ULONG rcv_buf;
    ULONG64 bytes_out;
    ULONG64 bytes_in;
    ULONG bytes_reordered;
    ULONG bytes_retrans;
    ULONG fast_retrans;
    ULONG dup_acks_in;
    ULONG timeout_episodes;
    UCHAR syn_retrans;
};

}  // namespace

std::optional<std::uint64_t> unacknowledged_bytes(socket_handle socket) {
    DWORD version = 0;
    tcp_info_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(static_cast<SOCKET>(socket), tcp_info_query, &version, sizeof version, &info,
                 sizeof info, &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info) {
        return std::nullopt;
    }
    return info.bytes_in_flight;
}

}  // namespace vesk::platform
