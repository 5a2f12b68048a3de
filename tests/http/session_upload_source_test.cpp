// The file of an upload changes while it is being sent: the request keeps the length it
// announced, and a file that can no longer deliver it ends the transfer at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/http/test_servers.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;
namespace transfer_code = vesk::http::transfer_code;

// Three times the session's upload buffer (2 MiB, one read of the file each), so that the file
// is still being read when it changes.
constexpr std::uint64_t file_size = 6 * 1024 * 1024;

// An upload slowed down enough that `change` runs on the file while it is being sent.
struct slow_upload {
    std::filesystem::path file = vesk::test::scratch_directory() / "upload.bin";
    session s{"vesk-test/1", "", true, true, false};

    explicit slow_upload(const std::function<void(const std::filesystem::path&)>& change) {
        vesk::test::write_file(file, vesk::test::pattern_bytes(0, file_size));
        s.set_max_upload_speed(4 * 1024 * 1024);
        s.set_max_body_in_memory(2 * file_size);
        s.set_upload_progress(
            [this, change, done = false](std::uint64_t, std::uint64_t now) mutable {
                if (!done && now > 0) {
                    done = true;
                    change(file);
                }
            });
    }
};

TEST(SessionUploadSourceTest, AFileThatShrinksEndsTheUploadAtOnceWithAReadError) {
    struct example {
        std::string name;
        std::uint64_t offset;
        std::uint64_t shrunk_to;
    };
    const example examples[] = {
        {"from the start", 0, 1000},
        {"to nothing", 0, 0},
        {"below the start offset", 1024 * 1024, 1000},
        {"after the start offset", 1024 * 1024, 1024 * 1024 + 1000},
    };
    for (const auto& e : examples) {
        slow_upload upload([&e](const std::filesystem::path& file) {
            std::filesystem::resize_file(file, e.shrunk_to);
        });
        headers none;
        // With a server that waits for the rest, anything but a read error at once is a
        // transfer that waits for the low-speed time-out.
        const auto result = upload.s.put_file(vesk::test::python().url("/echo"),
                                              upload.file.string(), e.offset, none);
        EXPECT_EQ(result.code, transfer_code::read_error) << e.name;
        EXPECT_STREQ(session::error_text(result.code),
                     "Failed to open/read local data from file/application")
            << e.name;
    }
}

TEST(SessionUploadSourceTest, AFileThatGrowsSendsTheLengthItHadAtTheStart) {
    slow_upload upload([](const std::filesystem::path& file) {
        std::ofstream(file, std::ios::binary | std::ios::app) << std::string(100000, 'x');
    });
    headers none;
    const auto result =
        upload.s.put_file(vesk::test::python().url("/echo"), upload.file.string(), none);
    ASSERT_EQ(result.code, 0);
    const auto echo = vesk::test::parse_echo(result.body);
    EXPECT_EQ(echo.header("Content-Length"), std::to_string(file_size));
    EXPECT_EQ(echo.body, vesk::test::pattern_bytes(0, file_size));
    // Nothing of the growth was left on the connection to spoil the next request.
    EXPECT_EQ(
        vesk::test::parse_echo(upload.s.get(vesk::test::python().url("/echo/next"), none).body)
            .request_line,
        "GET /echo/next HTTP/1.1");
}

}  // namespace
