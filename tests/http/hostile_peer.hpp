#pragma once
// A raw misbehaving proxy or service on loopback (servers/hostile_peer.py in one of its modes),
// for as long as the object lives, with the request lines it has received.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/support/child_process.hpp"

namespace vesk::test {

struct hostile_peer {
    vesk::testing::child_process process;
    std::uint16_t port = 0;
    std::filesystem::path log;

    explicit hostile_peer(const std::string& mode) : log(scratch_directory() / "requests.log") {
        const std::string line = process.start(
            {VESK_TEST_PYTHON, std::string(VESK_TEST_SERVERS_DIR) + "/hostile_peer.py", mode,
             vesk::testing::host_path(log)});
        if (line.empty()) {
            throw std::runtime_error("hostile_peer.py " + mode + " did not start");
        }
        port = static_cast<std::uint16_t>(std::stoul(line));
    }

    // "http://user_info127.0.0.1:port" followed by `path`.
    [[nodiscard]] std::string url(const std::string& user_info = "",
                                  const std::string& path = "") const {
        return "http://" + user_info + "127.0.0.1:" + std::to_string(port) + path;
    }
    // The request lines it has received; each is logged before it is answered.
    [[nodiscard]] std::size_t requests() const {
        const std::string contents = read_file(log);
        return static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n'));
    }
};

}  // namespace vesk::test
