// Downloads into files: appending, continuing a file that holds bytes, continuing a broken
// transfer, and the download operations that send a body.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "vesk/http/session.hpp"

namespace {

using vesk::http::headers;
using vesk::test::parse_echo;
using vesk::test::pattern_bytes;
using vesk::test::test_session;

// Without earlier bytes in the output file the whole body is fetched, so the status is 200 rather
// than 206, and download_position ends at the full size.
TEST(SessionDownloadTest, GetWritesTheBodyToTheFile) {
    const auto& server = vesk::test::nginx();
    const std::string content = pattern_bytes(0, 300000);
    vesk::test::write_file(server.root / "files" / "big.bin", content);
    const auto file = vesk::test::scratch_directory() / "out.bin";
    auto s = test_session();
    headers none;
    ASSERT_EQ(s.download_get(file.string(), server.url("/files/big.bin"), none), 0);
    EXPECT_EQ(vesk::test::read_file(file), content);
    EXPECT_EQ(s.download_position(), 300000U);
    EXPECT_EQ(s.response_code(), 200);
}

TEST(SessionDownloadTest, AFileHoldingBytesIsContinuedFromItsEnd) {
    const auto& server = vesk::test::nginx();
    const std::string content = pattern_bytes(0, 300000);
    vesk::test::write_file(server.root / "files" / "big.bin", content);
    const auto file = vesk::test::scratch_directory() / "out.bin";
    // The file holds offsets 0 to 123455, so the request must continue at 123456 and bring the
    // remaining 176544 bytes. Comparing the whole file afterwards catches a gap as well as an
    // overlap at the seam.
    vesk::test::write_file(file, content.substr(0, 123456));
    auto s = test_session();
    headers none;
    ASSERT_EQ(s.download_get(file.string(), server.url("/files/big.bin"), none), 0);
    EXPECT_EQ(s.response_code(), 206);
    EXPECT_EQ(s.response_headers().get("Content-Range"), "bytes 123456-299999/300000");
    EXPECT_EQ(vesk::test::read_file(file), content);
    EXPECT_EQ(s.download_position(), 300000U);
}

TEST(SessionDownloadTest, TheRangeAskedForStartsAtTheFilesEnd) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "out.bin";
    // With 5000 of 8000 bytes held, 3000 are left to fetch. That is below the cut at 8000, so one
    // answer completes the file.
    vesk::test::write_file(file, pattern_bytes(0, 5000));
    auto s = test_session();
    headers none;
    // The drop server answers a range with 206 and the rest of its pattern.
    ASSERT_EQ(s.download_get(file.string(), py.url("/drop?size=8000&after=8000"), none), 0);
    EXPECT_EQ(s.response_code(), 206);
    EXPECT_EQ(vesk::test::read_file(file), pattern_bytes(0, 8000));
}

TEST(SessionDownloadTest, ABrokenTransferIsContinuedToTheFullLength) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "out.bin";
    auto s = test_session();
    headers none;
    // Every answer is cut after 30000 bytes: four transfers make the whole 100000.
    ASSERT_EQ(s.download_get(file.string(), py.url("/drop?size=100000&after=30000"), none), 0);
    EXPECT_EQ(vesk::test::read_file(file), pattern_bytes(0, 100000));
    // The position is the length reached in the file across all transfers, not the 10000 bytes
    // that the last one brought.
    EXPECT_EQ(s.download_position(), 100000U);
}

TEST(SessionDownloadTest, ContinuationOfAFileThatHeldBytesReachesTheFullLength) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "out.bin";
    // Starting from 20000, the cut answers bring the file to 50000, then 80000, then 100000. If
    // the first answer's Content-Length of 80000 were taken as the target, the download would stop
    // after the second answer with 20000 bytes missing.
    vesk::test::write_file(file, pattern_bytes(0, 20000));
    auto s = test_session();
    headers none;
    // The first answer's Content-Length is only the remaining 80000; the target is the total
    // of its Content-Range.
    ASSERT_EQ(s.download_get(file.string(), py.url("/drop?size=100000&after=30000"), none), 0);
    EXPECT_EQ(vesk::test::read_file(file), pattern_bytes(0, 100000));
}

// The header value is compared exactly, so "Bytes" is refused just like "none" or a missing
// header. In each case the transfer ends with the partial-file error and keeps the 30000 bytes
// that arrived.
TEST(SessionDownloadTest, OnlyAcceptRangesOfExactlyBytesContinuesABrokenTransfer) {
    const auto& py = vesk::test::python();
    // The query value of ranges is the Accept-Ranges value; empty sends none.
    for (const std::string ranges : {"", "none", "Bytes"}) {
        // Each round relies on an output file without earlier bytes. Leftovers from the round
        // before would turn the first request into a continuation, and the expected 30000 bytes
        // would no longer match.
        const auto file = vesk::test::scratch_directory() / "out.bin";
        auto s = test_session();
        headers none;
        EXPECT_EQ(s.download_get(file.string(),
                                 py.url("/drop?size=100000&after=30000&ranges=" + ranges), none),
                  CURLE_PARTIAL_FILE)
            << ranges;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 30000-byte strings.
        EXPECT_TRUE(vesk::test::read_file(file) == pattern_bytes(0, 30000)) << ranges;
        EXPECT_EQ(s.download_position(), 30000U) << ranges;
    }
}

TEST(SessionDownloadTest, AnOutputFileThatCannotBeOpenedFailsBeforeAnyTransfer) {
    const auto& py = vesk::test::python();
    auto s = test_session();
    headers none;
    // The parent directory does not exist, so the file cannot be created. The response code of 0
    // below shows that no answer was received.
    const auto file = vesk::test::scratch_directory() / "no-such-dir" / "out.bin";
    EXPECT_EQ(s.download_get(file.string(), py.url("/echo"), none), CURLE_FAILED_INIT);
    EXPECT_EQ(s.response_code(), 0);
}

TEST(SessionDownloadTest, PostPutAndRemoveWriteTheirAnswersToTheFile) {
    const auto& py = vesk::test::python();
    const auto directory = vesk::test::scratch_directory();
    const auto upload = directory / "upload.bin";
    vesk::test::write_file(upload, pattern_bytes(0, 4000));
    // One session runs all three operations in turn, so the method and body set up for one request
    // must not carry over into the next. Each answer goes to its own file, because a file that
    // already holds bytes would be appended to.
    auto s = test_session();
    headers none;

    ASSERT_EQ(s.download_post((directory / "post").string(), py.url("/echo"), "a=1", none), 0);
    auto echo = parse_echo(vesk::test::read_file(directory / "post"));
    EXPECT_EQ(echo.request_line, "POST /echo HTTP/1.1");
    EXPECT_EQ(echo.body, "a=1");

    ASSERT_EQ(s.download_put((directory / "put").string(), py.url("/echo"), upload.string(), none),
              0);
    echo = parse_echo(vesk::test::read_file(directory / "put"));
    EXPECT_EQ(echo.request_line, "PUT /echo HTTP/1.1");
    EXPECT_EQ(echo.body, pattern_bytes(0, 4000));

    // Follows an upload on the same session, so the request line also shows that the PUT setup was
    // undone.
    ASSERT_EQ(s.download_remove((directory / "delete").string(), py.url("/echo"), none), 0);
    echo = parse_echo(vesk::test::read_file(directory / "delete"));
    EXPECT_EQ(echo.request_line, "DELETE /echo HTTP/1.1");
}

TEST(SessionDownloadTest, AnUploadIntoAFileHoldingBytesSendsTheWholeBody) {
    const auto& py = vesk::test::python();
    const auto directory = vesk::test::scratch_directory();
    const auto upload = directory / "upload.bin";
    vesk::test::write_file(upload, pattern_bytes(0, 4000));
    // The text is 8 bytes long, which is why the echo is parsed from substr(8) below.
    vesk::test::write_file(directory / "put", "earlier\n");
    vesk::test::write_file(directory / "post", "earlier\n");
    auto s = test_session();
    headers none;

    // The file's end must not become an upload offset: the whole file goes out, and the
    // answer is appended after what the file held.
    ASSERT_EQ(s.download_put((directory / "put").string(), py.url("/echo"), upload.string(), none),
              0);
    std::string content = vesk::test::read_file(directory / "put");
    ASSERT_TRUE(content.starts_with("earlier\n"));
    auto echo = parse_echo(content.substr(8));
    // Taking the 8 held bytes as a resume offset would shrink the upload to 3992 bytes. The full
    // length, together with the absence of Content-Range and Range, shows that the output file's
    // size had no effect on the request.
    EXPECT_EQ(echo.header("Content-Length"), "4000");
    EXPECT_FALSE(echo.has("Content-Range"));
    EXPECT_FALSE(echo.has("Range"));
    EXPECT_EQ(echo.body, pattern_bytes(0, 4000));

    // The same rule holds for a body passed as a string: it is sent whole, and the answer lands
    // after the earlier text.
    ASSERT_EQ(s.download_post((directory / "post").string(), py.url("/echo"), "a=1", none), 0);
    content = vesk::test::read_file(directory / "post");
    ASSERT_TRUE(content.starts_with("earlier\n"));
    echo = parse_echo(content.substr(8));
    EXPECT_EQ(echo.request_line, "POST /echo HTTP/1.1");
    EXPECT_EQ(echo.body, "a=1");
}

// The same URL is continued to its full length when fetched with GET. A POST may have effects on
// the server, and repeating it could apply them twice, so the broken answer is reported as a
// partial file instead.
TEST(SessionDownloadTest, ABrokenAnswerToAPostIsNotPostedAgain) {
    const auto& py = vesk::test::python();
    const auto file = vesk::test::scratch_directory() / "out.bin";
    auto s = test_session();
    headers none;
    EXPECT_EQ(s.download_post(file.string(), py.url("/drop?size=100000&after=30000"), "a=1", none),
              CURLE_PARTIAL_FILE);
    // The bytes received before the break stay in the file. Exactly 30000 also shows that no
    // second answer was appended.
    EXPECT_EQ(vesk::test::read_file(file), pattern_bytes(0, 30000));
}

}  // namespace
