#pragma once
// The project's reference upload service as a real peer for the registration and transfer
// tests: started on a free loopback port with a user alice:secret, the given fault-injection
// rules and a request log, and stopped when the object goes.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_directory.hpp"

namespace reelpost::testing {

class upload_service {
  public:
    // `rules` is the JSON text of the scenario's rule list, e.g. R"([{"match": ...}])".
    explicit upload_service(const std::string& rules = "[]") {
        dir_.write("users", "alice:secret\n");
        dir_.write("scenario.json", "{\"rules\": " + rules + "}");
        std::filesystem::create_directory(dir_.file("data"));
        using vesk::testing::host_path;
        const std::string line = process_.start(
            {REELPOST_PYTHON, REELPOST_SOURCE_DIR "/tools/upload-service/serve.py", "--port", "0",
             "--data", host_path(dir_.file("data")), "--users", host_path(dir_.file("users")),
             "--log", host_path(dir_.file("log.jsonl")), "--scenario",
             host_path(dir_.file("scenario.json"))});
        // The service's first line: "upload service at <url>".
        const std::size_t space = line.rfind(' ');
        if (line.rfind("upload service at ", 0) != 0 || space == std::string::npos) {
            throw std::runtime_error("upload service did not start: " + line);
        }
        url_ = line.substr(space + 1);
    }
    upload_service(const upload_service&) = delete;
    upload_service& operator=(const upload_service&) = delete;

    [[nodiscard]] const std::string& url() const { return url_; }

    // One JSON object per request, in arrival order.
    [[nodiscard]] std::vector<std::string> log() const {
        std::ifstream in(dir_.file("log.jsonl"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The log lines of authenticated requests of one kind ("register", "status", "upload").
    [[nodiscard]] std::vector<std::string> requests(const std::string& kind) const {
        std::vector<std::string> chosen;
        for (const std::string& line : log()) {
            if (line.find("\"kind\": \"" + kind + "\"") != std::string::npos &&
                line.find("\"user\": \"alice\"") != std::string::npos) {
                chosen.push_back(line);
            }
        }
        return chosen;
    }
    // The bytes held for a complete upload.
    [[nodiscard]] std::string stored(const std::string& md5) const {
        std::ifstream in(dir_.file("data/alice/" + md5 + ".bin"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

  private:
    vesk::testing::temp_directory dir_;
    vesk::testing::child_process process_;
    std::string url_;
};

// `["Name", "value"]` as the request log writes a received header.
inline std::string logged_header(const std::string& name, const std::string& value) {
    return "[\"" + name + "\", \"" + value + "\"]";
}

}  // namespace reelpost::testing
