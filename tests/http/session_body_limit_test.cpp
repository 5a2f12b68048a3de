// A response body held in memory keeps a bounded prefix, whatever the server sends: the rest is
// counted and discarded, and a body that goes on far past the limit is not read to its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::default_max_body_in_memory;
using vesk::http::headers;
using vesk::http::max_body_discarded;
using vesk::test::test_session;

std::string huge_url(std::uint64_t size, int status, bool chunked) {
    return vesk::test::python().url("/huge?size=" + std::to_string(size) + "&status=" +
                                    std::to_string(status) + (chunked ? "&chunked=1" : ""));
}

TEST(SessionBodyLimitTest, ABodyBeyondTheLimitKeepsItsPrefixAndCountsTheRest) {
    constexpr std::uint64_t gigabytes = 4ULL << 30;
    struct example {
        std::string name;
        std::uint64_t size;
        bool chunked;
        std::uint64_t omitted_at_least;
        std::uint64_t omitted_at_most;
    };
    const std::uint64_t limit = default_max_body_in_memory;
    const example examples[] = {
        {"within the limit", limit, false, 0, 0},
        // Drained to its end: the count is exact and the connection stays usable.
        {"a little longer", limit + 1000, false, 1000, 1000},
        {"a little longer, chunked", limit + 1000, true, 1000, 1000},
        // Not read to its end: the announced length says what was left out.
        {"gigabytes", gigabytes, false, gigabytes - limit, gigabytes - limit},
        // No length announced: what was read and discarded before the session stopped.
        {"gigabytes, chunked", gigabytes, true, max_body_discarded,
         max_body_discarded + 1024 * 1024},
    };
    for (const auto& e : examples) {
        auto s = test_session();
        headers none;
        const auto result = s.get(huge_url(e.size, 403, e.chunked), none);
        EXPECT_EQ(result.code, 0) << e.name;
        EXPECT_EQ(s.response_code(), 403) << e.name;
        EXPECT_EQ(result.body, vesk::test::pattern_bytes(0, std::min(e.size, limit))) << e.name;
        EXPECT_GE(s.response_body_omitted(), e.omitted_at_least) << e.name;
        EXPECT_LE(s.response_body_omitted(), e.omitted_at_most) << e.name;
        // The next request works, on the same connection or a new one.
        const auto next = s.get(vesk::test::python().url("/respond?body=next"), none);
        EXPECT_EQ(next.body, "next") << e.name;
        EXPECT_EQ(s.response_body_omitted(), 0U) << e.name;
    }
}

TEST(SessionBodyLimitTest, TheAnswerToAnUploadIsBoundedToo) {
    const auto file = vesk::test::scratch_directory() / "upload.bin";
    vesk::test::write_file(file, vesk::test::pattern_bytes(0, 100000));
    auto s = test_session();
    s.set_max_body_in_memory(10);
    EXPECT_EQ(s.max_body_in_memory(), 10U);
    headers none;
    const auto result = s.put_file(huge_url(3ULL << 30, 201, false), file.string(), none);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(s.response_code(), 201);
    EXPECT_EQ(result.body, vesk::test::pattern_bytes(0, 10));
    EXPECT_EQ(s.response_body_omitted(), (3ULL << 30) - 10);
}

TEST(SessionBodyLimitTest, ADownloadToAFileIsNotLimited) {
    const auto file = vesk::test::scratch_directory() / "download.bin";
    auto s = test_session();
    s.set_max_body_in_memory(100);
    headers none;
    const std::uint64_t size = 3 * 1024 * 1024;
    ASSERT_EQ(s.download_get(file.string(), huge_url(size, 200, false), none), 0);
    EXPECT_EQ(vesk::test::read_file(file), vesk::test::pattern_bytes(0, size));
    EXPECT_EQ(s.response_body_omitted(), 0U);
}

}  // namespace
