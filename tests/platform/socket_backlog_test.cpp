// The backlog of a real loopback connection whose receiver stops reading: what the sender wrote
// beyond what the receiver's system took is unacknowledged, and nothing is once it reads.
#include "vesk/platform/socket_backlog.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

#if defined(_WIN32)
using native_socket = SOCKET;
constexpr native_socket no_socket = INVALID_SOCKET;
void close_socket(native_socket s) {
    closesocket(s);
}
void make_nonblocking(native_socket s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
struct network {
    network() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~network() { WSACleanup(); }
};
#else
using native_socket = int;
constexpr native_socket no_socket = -1;
void close_socket(native_socket s) {
    close(s);
}
void make_nonblocking(native_socket s) {
    fcntl(s, F_SETFL, O_NONBLOCK);
}
// Nothing to start on POSIX.
struct network {
    network() {}
    ~network() {}
};
#endif

struct owned_socket {
    native_socket s = no_socket;
    ~owned_socket() {
        if (s != no_socket) {
            close_socket(s);
        }
    }
};

TEST(SocketBacklogTest, WrittenBytesTheReceiverHasNotTakenAreUnacknowledgedUntilItReads) {
    const network up;
    owned_socket listener{socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_NE(listener.s, no_socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A small receive buffer, set before the connection exists, bounds what the receiver takes.
    const int small = 64 * 1024;
    setsockopt(listener.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
               sizeof small);
    ASSERT_EQ(bind(listener.s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.s, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener.s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    owned_socket sender{socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_EQ(connect(sender.s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    owned_socket receiver{accept(listener.s, nullptr, nullptr)};
    ASSERT_NE(receiver.s, no_socket);

    const auto handle = static_cast<vesk::platform::socket_handle>(sender.s);
    const std::optional<std::uint64_t> idle = vesk::platform::unacknowledged_bytes(handle);
#if defined(_WIN32)
    if (!idle) {
        GTEST_SKIP() << "this system does not answer SIO_TCP_INFO (Wine); the meter shows the "
                        "bytes written there";
    }
#endif
    ASSERT_EQ(idle, 0u) << "nothing written yet";
    make_nonblocking(sender.s);
    const std::vector<char> block(64 * 1024, 'x');
    std::uint64_t written = 0;
    for (;;) {
        const auto n = send(sender.s, block.data(), static_cast<int>(block.size()), 0);
        if (n <= 0) {
            break;  // the send buffer is full
        }
        written += static_cast<std::uint64_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<std::uint64_t> backlog = vesk::platform::unacknowledged_bytes(handle);
    ASSERT_TRUE(backlog);
    EXPECT_LE(*backlog, written);
    // The receiver's system holds at most a few times its buffer; the rest waits at the sender.
    EXPECT_LE(written - *backlog, std::uint64_t{4} * small) << written << " written";
    EXPECT_GT(*backlog, 0u);

    std::vector<char> sink(1 << 20);
    std::uint64_t taken = 0;
    while (taken < written) {
        const auto n = recv(receiver.s, sink.data(), static_cast<int>(sink.size()), 0);
        ASSERT_GT(n, 0);
        taken += static_cast<std::uint64_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(vesk::platform::unacknowledged_bytes(handle), 0u);
}

TEST(SocketBacklogTest, WhatIsNoSocketTellsNothing) {
    const network up;
    EXPECT_EQ(
        vesk::platform::unacknowledged_bytes(static_cast<vesk::platform::socket_handle>(no_socket)),
        std::nullopt);
#if !defined(_WIN32)
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const owned_socket read_end{ends[0]};
    const owned_socket write_end{ends[1]};
    // A pipe's queue is no connection's backlog.
    EXPECT_EQ(vesk::platform::unacknowledged_bytes(
                  static_cast<vesk::platform::socket_handle>(write_end.s)),
              std::nullopt);
#endif
}

}  // namespace
