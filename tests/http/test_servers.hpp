#pragma once
// Real servers on loopback for the session tests: Debian's nginx (static files, ranges,
// redirects, WebDAV PUT/DELETE, TLS with a generated test CA) and the project's programmable
// Python server (echo, chosen headers, digest, dropped connections). Each is started on first
// use, once per test binary, and stopped by the GoogleTest environment at the end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment.hpp"

namespace vesk::test {

struct nginx_server {
    std::uint16_t http_port = 0;
    std::uint16_t https_port = 0;
    std::filesystem::path root;    // served directory: root/files, root/dav
    std::filesystem::path ca_pem;  // the test CA that signed the server certificate
    std::filesystem::path ca_der;
    std::filesystem::path access_log;  // one line per request

    // Lines of the access log holding `text`.
    [[nodiscard]] std::size_t logged_requests(const std::string& text) const;

    [[nodiscard]] std::string url(const std::string& path) const;
    [[nodiscard]] std::string https_url(const std::string& path, bool by_name = false) const;
};

struct python_server {
    std::uint16_t port = 0;
    std::uint16_t other_port = 0;  // a second origin on the same host

    [[nodiscard]] std::string url(const std::string& path) const;
    [[nodiscard]] std::string other_url(const std::string& path) const;
};

// Started on first call; fails the calling test when a server cannot be started.
const nginx_server& nginx();
const python_server& python();

// A fresh empty directory for the calling test, removed at the end of the binary.
std::filesystem::path scratch_directory();

// Reads a whole file; empty when missing.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A request as the Python server's /echo returned it.
struct echoed_request {
    std::string request_line;
    // In the order they arrived, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Whether a header of that name (any letter case) arrived, and its first value.
    [[nodiscard]] bool has(const std::string& name) const;
    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> names() const;
};
[[nodiscard]] echoed_request parse_echo(const std::string& response_body);

// Byte i of the Python server's pattern bodies is i % 251.
std::string pattern_bytes(std::uint64_t begin, std::uint64_t end);

}  // namespace vesk::test
