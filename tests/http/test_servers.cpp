#include "tests/http/test_servers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_directory.hpp"

namespace vesk::test {

namespace {

// Bounds on waiting for a server: it normally answers within milliseconds.
constexpr int readiness_attempts = 200;
constexpr auto readiness_pause = std::chrono::milliseconds(25);
// nginx may lose the race for a port it was given; it is started again with new ones.
constexpr int nginx_start_attempts = 5;

// The text or number after "key": in a one-line JSON object of plain values.
std::string json_value(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\": ";
    std::size_t at = json.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    at += marker.size();
    if (json[at] == '"') {
        return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    }
    return json.substr(at, json.find_first_of(",}", at) - at);
}

std::uint16_t to_port(const std::string& text) {
    return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

std::string servers_dir() {
    return VESK_TEST_SERVERS_DIR;
}

using vesk::testing::accepts_connections;
using vesk::testing::child_process;

// Letters compared without regard to ASCII letter case.
bool same_name(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

struct running_servers {
    std::optional<vesk::testing::temp_directory> scratch;
    child_process nginx_process;
    child_process python_process;
    std::optional<nginx_server> nginx;
    std::optional<python_server> python;
    int scratch_count = 0;

    void stop() {
        nginx_process.stop();
        python_process.stop();
        nginx.reset();
        python.reset();
        scratch.reset();
    }

    const std::filesystem::path& scratch_path() {
        if (!scratch) {
            scratch.emplace();
        }
        return scratch->path();
    }
};

running_servers& servers() {
    static running_servers instance;
    return instance;
}

// Stops the servers once every test of the binary has run.
class server_environment : public ::testing::Environment {
  public:
    void TearDown() override { servers().stop(); }
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<server_environment>().release());

}  // namespace

std::string nginx_server::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port) + path;
}

std::string nginx_server::https_url(const std::string& path, bool by_name) const {
    return std::string("https://") + (by_name ? "localhost" : "127.0.0.1") + ":" +
           std::to_string(https_port) + path;
}

std::size_t nginx_server::logged_requests(const std::string& text) const {
    std::ifstream log(access_log);
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::string python_server::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string python_server::other_url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(other_port) + path;
}

const nginx_server& nginx() {
    running_servers& all = servers();
    if (!all.nginx) {
        const auto directory = all.scratch_path() / "nginx";
        for (int attempt = 0; attempt < nginx_start_attempts && !all.nginx; ++attempt) {
            const std::string json =
                all.nginx_process.start({VESK_TEST_PYTHON, servers_dir() + "/nginx_fixture.py",
                                         vesk::testing::host_path(directory)});
            nginx_server described;
            described.http_port = to_port(json_value(json, "http"));
            described.https_port = to_port(json_value(json, "https"));
            described.root = vesk::testing::local_path(json_value(json, "root"));
            described.ca_pem = vesk::testing::local_path(json_value(json, "ca_pem"));
            described.ca_der = vesk::testing::local_path(json_value(json, "ca_der"));
            described.access_log = directory / "access.log";
            for (int wait = 0; wait < readiness_attempts && described.http_port != 0; ++wait) {
                if (!all.nginx_process.running()) {
                    break;
                }
                if (accepts_connections(described.http_port) &&
                    accepts_connections(described.https_port)) {
                    all.nginx = described;
                    break;
                }
                std::this_thread::sleep_for(readiness_pause);
            }
        }
        if (!all.nginx) {
            throw std::runtime_error("nginx did not start; see " +
                                     (directory / "error.log").string());
        }
    }
    return *all.nginx;
}

const python_server& python() {
    running_servers& all = servers();
    if (!all.python) {
        const std::string line =
            all.python_process.start({VESK_TEST_PYTHON, servers_dir() + "/test_server.py"});
        std::istringstream ports(line);
        python_server described;
        unsigned first = 0;
        unsigned second = 0;
        ports >> first >> second;
        described.port = static_cast<std::uint16_t>(first);
        described.other_port = static_cast<std::uint16_t>(second);
        if (described.port == 0 || described.other_port == 0) {
            throw std::runtime_error("the Python test server did not start");
        }
        all.python = described;
    }
    return *all.python;
}

std::filesystem::path scratch_directory() {
    running_servers& all = servers();
    auto directory = all.scratch_path() / ("case-" + std::to_string(++all.scratch_count));
    std::filesystem::create_directories(directory);
    return directory;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool echoed_request::has(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return true;
        }
    }
    return false;
}

std::string echoed_request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) {
            return value;
        }
    }
    return {};
}

std::vector<std::string> echoed_request::names() const {
    std::vector<std::string> all;
    for (const auto& entry : headers) {
        all.push_back(entry.first);
    }
    return all;
}

echoed_request parse_echo(const std::string& response_body) {
    echoed_request request;
    const std::size_t head_end = response_body.find("\r\n\r\n");
    const std::string head = response_body.substr(0, head_end);
    if (head_end != std::string::npos) {
        request.body = response_body.substr(head_end + 4);
    }
    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string line = head.substr(start, end - start);
        if (first) {
            request.request_line = line;
            first = false;
        } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') {
                ++value;
            }
            request.headers.emplace_back(line.substr(0, colon), line.substr(value));
        }
        start = end + 2;
    }
    return request;
}

std::string pattern_bytes(std::uint64_t begin, std::uint64_t end) {
    std::string bytes;
    for (std::uint64_t i = begin; i < end; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    return bytes;
}

}  // namespace vesk::test
