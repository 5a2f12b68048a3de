// Registration and transfer against the project's reference upload service on loopback, with
// fault injection; the waits go to a recording sleeper, so nothing here waits for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fingerprint.hpp"
#include "app/registration.hpp"
#include "app/service_session.hpp"
#include "app/transfer.hpp"
#include "test_console.hpp"
#include "tests/support/temp_directory.hpp"
#include "upload_service.hpp"

namespace reelpost {
namespace {

using testing::logged_header;

// Thrown by the sleeper once a test has seen enough retries.
struct enough_retries {};

// A loopback endpoint that refuses connections.
std::string refused_url(const vesk::testing::refusing_port& nobody) {
    return "http://127.0.0.1:" + std::to_string(nobody.port()) + "/secure/upload.exe";
}

class UploadProtocolTest : public ::testing::Test {
  protected:
    // A video of `size` patterned bytes, with its digest.
    void make_video(std::size_t size) {
        video_bytes.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            video_bytes[i] = static_cast<char>((i * 7919) >> 5);
        }
        video = dir.write("run.avi", video_bytes);
        testing::test_console quiet;
        md5 = fingerprint_file(video, quiet.printer(), clock.function()).md5;
        details = {video, size, md5, "A title", "", "ab,cd"};
    }

    void register_with(const std::string& url) {
        register_upload(*session, details, url, wait, console.printer());
    }

    void transfer_to(const std::string& url) {
        TransferStats stats(video_bytes.size(), console.printer(), clock.function());
        const vesk::http::session::progress_hook progress =
            [&stats](std::uint64_t end, std::uint64_t now) { transfer_progress(stats, end, now); };
        transfer_file(*session, url, video, video_bytes.size(), md5, progress, wait,
                      console.printer());
    }

    // The failure message of a call, or "" when it succeeded.
    template <class Call>
    std::string failure(Call call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    std::string error_text(int code) const { return vesk::http::session::error_text(code); }

    vesk::testing::temp_directory dir;
    testing::test_console console;
    testing::manual_clock clock;
    std::vector<std::uint64_t> waits;
    std::size_t most_waits = 8;
    // Time passes only by the waits taken, so the spacing of upload attempts is exact.
    std::uint64_t waited_ms = 0;
    retry_wait wait{[this](std::uint64_t ms) {
                        waits.push_back(ms);
                        waited_ms += ms;
                        if (waits.size() >= most_waits) {
                            throw enough_retries{};
                        }
                    },
                    [](std::uint64_t) { return std::uint64_t{0}; }, [this] { return waited_ms; }};
    std::unique_ptr<vesk::http::session> session = open_session({"alice", "secret", "", ""});
    std::string video_bytes;
    std::string video;
    std::string md5;
    upload_details details;
};

TEST_F(UploadProtocolTest, FreshUploadRegistersThenSendsTheWholeFile) {
    testing::upload_service service;
    make_video(300000);
    register_with(service.url());
    transfer_to(service.url());
    EXPECT_EQ(service.stored(md5), video_bytes);
    EXPECT_TRUE(waits.empty());

    const std::vector<std::string> registration = service.requests("register");
    ASSERT_EQ(registration.size(), 1u);
    EXPECT_NE(
        registration[0].find("\"body\": \"description&filehash=" + md5 +
                             "&filename=run.avi&filesize=300000&tags=ab%2Ccd&title=A%20title\""),
        std::string::npos)
        << registration[0];

    const std::vector<std::string> status = service.requests("status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(status[0].find(logged_header("Content-Range", "bytes */*")), std::string::npos);
    EXPECT_NE(status[0].find(logged_header("Content-Length", "0")), std::string::npos);
    EXPECT_NE(status[0].find(logged_header("X-File-Md5", md5)), std::string::npos);

    const std::vector<std::string> upload = service.requests("upload");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_NE(upload[0].find(logged_header("Content-Range", "bytes 0-299999/300000")),
              std::string::npos);
    EXPECT_NE(upload[0].find(logged_header("Content-Type", "application/octet-stream")),
              std::string::npos);
    EXPECT_NE(upload[0].find(logged_header("X-File-Md5", md5)), std::string::npos);
    EXPECT_EQ(upload[0].find(logged_header("Content-Length", "0")), std::string::npos);

    EXPECT_NE(console.text().find("\r 300000/300000 [*************************] 100%"),
              std::string::npos);
    EXPECT_EQ(console.text().find('\n'), std::string::npos) << "nothing but the progress line";
}

TEST_F(UploadProtocolTest, BrokenUploadResumesWhereTheServicesBytesEnd) {
    testing::upload_service service(R"([{"match": {"kind": "upload"}, "drop_after": 1048576}])");
    make_video(3000000);
    register_with(service.url());
    transfer_to(service.url());
    EXPECT_EQ(service.stored(md5), video_bytes);
    const std::vector<std::string> upload = service.requests("upload");
    ASSERT_EQ(upload.size(), 2u);
    EXPECT_NE(upload[1].find(logged_header("Content-Range", "bytes 1048576-2999999/3000000")),
              std::string::npos)
        << upload[1];
    // The cut attempt made progress: the next one starts a second after it began.
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{1000}));
    // The error goes below the progress line; the line then carries on from the service's bytes.
    const std::string text = console.text();
    const std::size_t error = text.find('\n');
    ASSERT_NE(error, std::string::npos);
    EXPECT_EQ(text.find('\n', error + 1), text.find_last_of('\n'));
    EXPECT_NE(text.find("\r 3000000/3000000 [*************************] 100%"), std::string::npos);
}

TEST_F(UploadProtocolTest, BackOffGrowsOnFailuresAndStartsOverAfterProgress) {
    // libcurl resends a request once by itself when a reused connection turns out dead, so
    // one failed status question may take two of the four drops.
    testing::upload_service service(R"([
        {"match": {"kind": "status"}, "drop_after": 0, "times": 4},
        {"match": {"kind": "upload"}, "drop_after": 100000}])");
    make_video(400000);
    register_with(service.url());
    transfer_to(service.url());
    EXPECT_EQ(service.stored(md5), video_bytes);
    ASSERT_GE(waits.size(), 3u);
    const std::size_t status_failures = waits.size() - 1;
    for (std::size_t i = 0; i < status_failures; ++i) {
        EXPECT_EQ(waits[i], std::uint64_t{1000} << i) << i;
    }
    EXPECT_EQ(waits.back(), 1000u) << "the cut upload's progress started the back-off over";
    // Failed status questions report on the current line, without a line break first.
    const std::string error = std::string(error_text(52)) + "\n";
    std::string expected;
    for (std::size_t i = 0; i < status_failures; ++i) {
        expected += error;
    }
    EXPECT_EQ(console.text().substr(0, expected.size()), expected);
    EXPECT_NE(console.text().find(" B/s\n", expected.size()), std::string::npos)
        << "the upload's error goes below the progress line";
}

// A service that cuts every upload: without progress the answered question between the cuts
// does not start the back-off over; with a byte of progress per cut the attempts come a second
// apart.
TEST_F(UploadProtocolTest, ServicesThatCutEveryUploadGetAnAttemptASecondAtMost) {
    const struct {
        const char* drop_after;
        std::vector<std::uint64_t> waits;
    } cases[] = {
        {"0", {1000, 2000, 4000, 8000, 16000}},
        {"1", {1000, 1000, 1000, 1000, 1000}},
    };
    for (const auto& c : cases) {
        testing::upload_service service(
            std::string(R"([{"match": {"kind": "upload"}, "times": 0, "drop_after": )") +
            c.drop_after + "}]");
        make_video(5000);
        register_with(service.url());
        waits.clear();
        most_waits = c.waits.size();
        EXPECT_THROW(transfer_to(service.url()), enough_retries) << c.drop_after;
        EXPECT_EQ(waits, c.waits) << c.drop_after;
        // libcurl sends a request again by itself once when a reused connection was dead.
        EXPECT_LE(service.requests("upload").size(), 2 * c.waits.size()) << c.drop_after;
    }
}

TEST_F(UploadProtocolTest, NetworkFailuresAreRetriedWithBackOffWithoutEnd) {
    vesk::testing::refusing_port nobody;
    make_video(10);
    most_waits = 6;
    EXPECT_THROW(register_with(refused_url(nobody)), enough_retries);
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{1000, 2000, 4000, 8000, 16000, 30000}));
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        expected += "\n" + error_text(7) + "\n";
    }
    EXPECT_EQ(console.text(), expected);

    waits.clear();
    console.clear();
    most_waits = 2;
    EXPECT_THROW(transfer_to(refused_url(nobody)), enough_retries);
    EXPECT_EQ(console.text(), error_text(7) + "\n" + error_text(7) + "\n");
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{30000, 30000})) << "no response came between";
}

TEST_F(UploadProtocolTest, OutOfSpaceIsWaitedOutForASecondToAnHour) {
    const struct {
        const char* retry_after;
        std::uint64_t seconds;
    } cases[] = {
        {"5", 5},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 1},
        {"0", 1},
        {"-5", 1},
        {"soon", 1},
        {"100000000000000", 3600},
        {"18446744073709551615", 3600},
        {"99999999999999999999999", 3600},
    };
    std::string rules;
    std::string messages;
    std::vector<std::uint64_t> expected;
    int nth = 1;
    for (const auto& c : cases) {
        rules += std::string(rules.empty() ? "" : ",") + R"({"match": {"kind": "status", "nth": )" +
                 std::to_string(nth++) +
                 R"(}, "reply": {"status": 413, "headers": {"Retry-After": ")" + c.retry_after +
                 R"("}}})";
        messages += "Server currently out of space, retrying in " + std::to_string(c.seconds) +
                    " seconds...\n";
        expected.push_back(c.seconds * 1000);
    }
    testing::upload_service service("[" + rules + "]");
    make_video(5000);
    register_with(service.url());
    most_waits = 100;
    transfer_to(service.url());
    EXPECT_EQ(service.stored(md5), video_bytes);
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(console.text().rfind(messages, 0), 0u) << console.text();
}

TEST_F(UploadProtocolTest, ScriptEngineConditionsAreWaitedOut) {
    testing::upload_service service(R"([
        {"match": {"kind": "register"},
         "reply": {"status": 200, "headers": {"Content-Type": "application/x-httpd-php5-cgi"}}},
        {"match": {"kind": "status"}, "reply": {"status": 500}},
        {"match": {"kind": "upload"}, "accept_body": true,
         "reply": {"status": 200, "headers": {"Content-Type": "application/x-httpd-php5-cgi"}}}])");
    make_video(5000);
    register_with(service.url());
    transfer_to(service.url());
    EXPECT_EQ(service.stored(md5), video_bytes);
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{30000, 30000, 30000}));
    const std::string message = "Apache available but PHP is not, retrying in 30 seconds...\n";
    EXPECT_EQ(console.text().rfind(message + message, 0), 0u) << console.text();
    EXPECT_EQ(service.requests("register").size(), 2u);
    EXPECT_EQ(service.requests("upload").size(), 2u);
}

TEST_F(UploadProtocolTest, RegistrationFailuresReportTheReply) {
    testing::upload_service service(R"([
        {"match": {"kind": "register"},
         "reply": {"status": 500, "headers": {"Warning": "199 - disk failing"}, "body": "sorry"}},
        {"match": {"kind": "register", "nth": 2},
         "reply": {"status": 200, "headers": {"Content-Type": "Application/X-Httpd-Php5-Cgi"}}},
        {"match": {"kind": "register", "nth": 3}, "reply": {"status": 403, "body": "no"}}])");
    make_video(10);
    const std::string warning = failure([&] { register_with(service.url()); });
    EXPECT_EQ(warning.rfind("Register upload failed, 500\n----------\n", 0), 0u) << warning;
    EXPECT_NE(warning.find("Warning: 199 - disk failing\r\n"), std::string::npos) << warning;
    EXPECT_EQ(warning.substr(warning.size() - 19), "\r\n\n----------\nsorry");
    const std::string php = failure([&] { register_with(service.url()); });
    EXPECT_EQ(php.rfind("Register upload failed, 200\n----------\n", 0), 0u) << php;
    const std::string forbidden = failure([&] { register_with(service.url()); });
    EXPECT_EQ(forbidden.rfind("Register upload failed, 403\n----------\n", 0), 0u) << forbidden;
    EXPECT_TRUE(waits.empty());
}

TEST_F(UploadProtocolTest, AReportOfALongBodySaysHowMuchItLeftOut) {
    const std::string body(200000, 'b');
    testing::upload_service service(
        R"([{"match": {"kind": "register"}, "reply": {"status": 403, "body": ")" + body +
        R"("}}])");
    make_video(10);
    const std::string report = failure([&] { register_with(service.url()); });
    const std::size_t kept = session->max_body_in_memory();
    ASSERT_LT(kept, body.size());
    const std::string note =
        "\n[" + std::to_string(body.size() - kept) + " more bytes of the body left out]";
    ASSERT_TRUE(report.ends_with(note)) << report.substr(report.size() - 100);
    const std::size_t separator = report.rfind("\n----------\n");
    EXPECT_EQ(report.size() - note.size() - separator - 12, kept) << "the kept prefix is shown";
}

TEST_F(UploadProtocolTest, TransferFailuresReportTheReply) {
    testing::upload_service service(R"([
        {"match": {"kind": "status"}, "reply": {"status": 413}},
        {"match": {"kind": "status", "nth": 2},
         "reply": {"status": 308, "headers": {"Range": "bytes=0-4999"}, "body": "all of it"}},
        {"match": {"kind": "upload"}, "accept_body": true, "reply": {"status": 308}}])");
    make_video(5000);
    register_with(service.url());
    const std::string no_retry_after = failure([&] { transfer_to(service.url()); });
    EXPECT_EQ(no_retry_after.rfind("Upload failed, 413\n----------\n", 0), 0u) << no_retry_after;
    // The service claims the whole file but not completion: no range is left to ask for.
    const std::string whole = failure([&] { transfer_to(service.url()); });
    EXPECT_EQ(whole.rfind("Upload failed, 308\n----------\n", 0), 0u) << whole;
    EXPECT_NE(whole.find("Range: bytes=0-4999\r\n"), std::string::npos) << whole;
    EXPECT_EQ(whole.substr(whole.size() - 9), "all of it");
    EXPECT_TRUE(service.requests("upload").empty());
    // A 308 in reply to an upload is no answer to it.
    const std::string upload_308 = failure([&] { transfer_to(service.url()); });
    EXPECT_EQ(upload_308.rfind("Upload failed, 308\n----------\n", 0), 0u) << upload_308;
    EXPECT_EQ(service.requests("upload").size(), 1u);
    EXPECT_TRUE(waits.empty());
}

// The service's digest challenge comes before every answer; what it says is no part of the
// answer. Each case puts a header on the challenge that would change what the final answer
// means, had it been read with it; the report still shows the challenge's lines.
TEST_F(UploadProtocolTest, OnlyTheFinalAnswersHeadersDecide) {
    const struct {
        const char* name;
        std::string rules;
        std::string failure_start;  // empty: the upload succeeds
        std::string failure_holds;
        std::vector<std::uint64_t> waits;
    } cases[] = {
        {"Range on the status question's challenge, none on its 308",
         R"([{"challenge": true, "match": {"kind": "status"}, "times": 0,
              "headers": {"Range": "bytes=0-2499"}}])",
         "",
         "",
         {}},
        {"Warning on the registration's challenge, a final 500 without",
         R"([{"challenge": true, "match": {"kind": "register"}, "times": 0,
              "headers": {"Warning": "199 - fine"}},
             {"match": {"kind": "register"}, "reply": {"status": 500}}])",
         "",
         "",
         {30000}},
        {"Retry-After on the status question's challenge, a final 413 without",
         R"([{"challenge": true, "match": {"kind": "status"}, "times": 0,
              "headers": {"Retry-After": "7"}},
             {"match": {"kind": "status"}, "reply": {"status": 413}}])",
         "Upload failed, 413\n----------\n",
         "Retry-After: 7\r\n",
         {}},
        {"script engine Content-Type on the registration's challenge, a final 200 without",
         R"([{"challenge": true, "match": {"kind": "register"}, "times": 0,
              "headers": {"Content-Type": "application/x-httpd-php5-cgi"}},
             {"match": {"kind": "register"}, "reply": {"status": 200}}])",
         "Register upload failed, 200\n----------\n",
         "Content-Type: application/x-httpd-php5-cgi\r\n",
         {}},
    };
    for (const auto& c : cases) {
        testing::upload_service service(c.rules);
        make_video(5000);
        waits.clear();
        const std::string report = failure([&] {
            register_with(service.url());
            transfer_to(service.url());
        });
        EXPECT_EQ(waits, c.waits) << c.name;
        if (c.failure_start.empty()) {
            EXPECT_EQ(report, "") << c.name;
            EXPECT_TRUE(service.stored(md5) == video_bytes) << c.name;
            const std::vector<std::string> upload = service.requests("upload");
            ASSERT_EQ(upload.size(), 1u) << c.name;
            EXPECT_NE(upload[0].find(logged_header("Content-Range", "bytes 0-4999/5000")),
                      std::string::npos)
                << c.name;
        } else {
            EXPECT_EQ(report.rfind(c.failure_start, 0), 0u) << c.name << ": " << report;
            EXPECT_NE(report.find(c.failure_holds), std::string::npos) << c.name << ": " << report;
            EXPECT_NE(report.find("WWW-Authenticate: Digest"), std::string::npos) << c.name;
        }
    }
}

// A request that cannot be made as it stands is not sent again: the run ends at once with the
// phase's words and libcurl's text, and nothing reaches the service.
TEST_F(UploadProtocolTest, UnusableRequestsEndTheRunAtOnce) {
    testing::upload_service service;
    make_video(10);
    const std::string port = service.url().substr(service.url().rfind(':'));
    const struct {
        const char* name;
        std::string password;
        std::string url;  // empty: the service's
        int code;
    } cases[] = {
        {"a NUL in the password", std::string("sec\0ret", 7), "",
         vesk::http::transfer_code::bad_setting},
        {"a scheme other than http and https", "secret", "ftp://127.0.0.1" + port,
         vesk::http::transfer_code::unsupported_protocol},
        {"a URL that cannot be parsed", "secret", "http://[127.0.0.1" + port,
         vesk::http::transfer_code::malformed_url},
    };
    for (const auto& c : cases) {
        session = open_session({"alice", c.password, "", ""});
        const std::string url = c.url.empty() ? service.url() : c.url;
        EXPECT_EQ(failure([&] { register_with(url); }),
                  "Register upload failed, " + error_text(c.code))
            << c.name;
        EXPECT_EQ(failure([&] { transfer_to(url); }), "Upload failed, " + error_text(c.code))
            << c.name;
        EXPECT_TRUE(waits.empty()) << c.name;
        EXPECT_EQ(console.text(), "") << c.name;
    }
    EXPECT_TRUE(service.log().empty()) << service.log().front();
}

TEST_F(UploadProtocolTest, AVideoThatShrankEndsTheTransfer) {
    testing::upload_service service;
    make_video(300000);
    register_with(service.url());
    std::filesystem::resize_file(video, 200000);
    EXPECT_EQ(failure([&] { transfer_to(service.url()); }), "File contents have changed.");
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(service.requests("upload").size(), 0u) << "nothing is sent of a file that shrank";
    std::filesystem::remove(video);
    EXPECT_EQ(failure([&] { transfer_to(service.url()); }), "File contents have changed.");
}

TEST_F(UploadProtocolTest, CompleteFileNeedsNoUpload) {
    testing::upload_service service;
    make_video(2000);
    register_with(service.url());
    transfer_to(service.url());
    console.clear();
    transfer_to(service.url());
    EXPECT_EQ(service.requests("upload").size(), 1u);
    EXPECT_EQ(console.text(), "") << "no progress line without an upload";
}

}  // namespace
}  // namespace reelpost
