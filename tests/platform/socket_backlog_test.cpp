// The backlog of a real loopback connection whose receiver stops reading: what the sender wrote
// beyond what the receiver's system took is unacknowledged, and nothing is once it reads.
#include "vesk/platform/socket_backlog.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

TEST(SocketBacklogTest, WrittenBytesTheReceiverHasNotTakenAreUnacknowledgedUntilItReads) {
    descriptor listener{socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_GE(listener.fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A small receive buffer, set before the connection exists, bounds what the receiver takes.
    const int small = 64 * 1024;
    setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.fd, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    descriptor sender{socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_EQ(connect(sender.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    descriptor receiver{accept(listener.fd, nullptr, nullptr)};
    ASSERT_GE(receiver.fd, 0);

    const auto socket = static_cast<vesk::platform::socket_handle>(sender.fd);
    ASSERT_EQ(vesk::platform::unacknowledged_bytes(socket), 0u) << "nothing written yet";
    fcntl(sender.fd, F_SETFL, O_NONBLOCK);
    const std::vector<char> block(64 * 1024, 'x');
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t n = write(sender.fd, block.data(), block.size());
        if (n <= 0) {
            break;  // the send buffer is full
        }
        written += static_cast<std::uint64_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<std::uint64_t> backlog = vesk::platform::unacknowledged_bytes(socket);
    ASSERT_TRUE(backlog);
    EXPECT_LE(*backlog, written);
    // The receiver's system holds at most about twice its buffer; the rest waits at the sender.
    EXPECT_LE(written - *backlog, std::uint64_t{4} * small) << written << " written";
    EXPECT_GT(*backlog, 0u);

    std::vector<char> sink(1 << 20);
    std::uint64_t taken = 0;
    while (taken < written) {
        const ssize_t n = read(receiver.fd, sink.data(), sink.size());
        ASSERT_GT(n, 0);
        taken += static_cast<std::uint64_t>(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(vesk::platform::unacknowledged_bytes(socket), 0u);
}

TEST(SocketBacklogTest, WhatIsNoSocketTellsNothing) {
    EXPECT_EQ(vesk::platform::unacknowledged_bytes(static_cast<vesk::platform::socket_handle>(-1)),
              std::nullopt);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const descriptor read_end{ends[0]};
    const descriptor write_end{ends[1]};
    // A pipe's queue is no connection's backlog.
    EXPECT_EQ(vesk::platform::unacknowledged_bytes(
                  static_cast<vesk::platform::socket_handle>(write_end.fd)),
              std::nullopt);
}

}  // namespace
