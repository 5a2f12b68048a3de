#pragma once
// Starts the servers the tests talk to (nginx, the Python test servers, the reference upload
// service) as programs of the machine that runs the tests, and ends them with the test.
//
// On POSIX the server is a child of the test binary and gets SIGTERM when the binary dies. A
// Windows test binary runs under Wine on a Linux host, where the servers are host programs: a
// helper on the host (host_process.py) starts the server and holds it only as long as a loopback
// connection to the test binary stays open, so no server outlives a crashed test either.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::testing {

class child_process {
  public:
    child_process() = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process() { stop(); }

    // Starts `argv[0]` (a host path) with the given arguments, its standard input an open pipe,
    // and returns its first line of standard output; empty when the program could not start
    // or ended before writing a whole line.
    std::string start(const std::vector<std::string>& argv);
    // Whether the program has not ended yet.
    [[nodiscard]] bool running();
    // Closes its standard input, ends it (SIGTERM) and waits for it.
    void stop();

  private:
#if defined(_WIN32)
    std::uintptr_t control_ = ~std::uintptr_t{0};  // the connection to the host helper
#else
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
#endif
};

// A path of this process as the programs child_process starts see it (under Wine: the host's
// Unix path), and back.
[[nodiscard]] std::string host_path(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path local_path(const std::string& host);

// Whether something accepts TCP connections on 127.0.0.1:port.
[[nodiscard]] bool accepts_connections(std::uint16_t port);

// A loopback port that refuses connections: bound, never listening, for as long as it lives.
class refusing_port {
  public:
    refusing_port();
    ~refusing_port();
    refusing_port(const refusing_port&) = delete;
    refusing_port& operator=(const refusing_port&) = delete;
    [[nodiscard]] std::uint16_t port() const { return port_; }

  private:
    std::uintptr_t socket_;
    std::uint16_t port_ = 0;
};

// A loopback port that listens but answers no new connection: its queue of one is held by a
// connection of its own, never accepted, so the kernel leaves further attempts unanswered (Linux
// drops their SYN) until the client gives up.
class unanswered_port {
  public:
    unanswered_port();
    ~unanswered_port();
    unanswered_port(const unanswered_port&) = delete;
    unanswered_port& operator=(const unanswered_port&) = delete;
    [[nodiscard]] std::uint16_t port() const { return port_; }

  private:
    std::uintptr_t listener_;
    std::uintptr_t filler_;
    std::uint16_t port_ = 0;
};

}  // namespace vesk::testing
