#include "app/transfer.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app/explained_failure.hpp"
#include "app/service_reply.hpp"
#include "vesk/http/transfer_result.hpp"
#include "vesk/platform/regular_file.hpp"
#include "vesk/text/parse_integer.hpp"

namespace reelpost {

namespace {

constexpr long incomplete = 308;
constexpr long complete = 201;

// The status question: how much of the file does the service hold?
vesk::http::headers question_headers(const std::string& md5) {
    vesk::http::headers request;
    request.set("X-File-Md5", md5);
    request.set("Content-Range", "bytes */*");
    request.set("Content-Length", "0");
    return request;
}

// The upload of the bytes from `offset`. From an offset above 0 the session sends the
// Content-Range itself.
vesk::http::headers upload_headers(const std::string& md5, std::uint64_t offset,
                                   std::uint64_t size) {
    vesk::http::headers request;
    request.set("X-File-Md5", md5);
    request.set("Content-Type", "application/octet-stream");
    if (offset == 0) {
        request.set("Content-Range",
                    "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size));
    }
    return request;
}

// The file's size now; 0 when it is no longer a regular file that can be read.
std::uint64_t size_now(const std::string& path) {
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "rb");
    if (!file || !vesk::platform::seek_file(file.get(), 0, SEEK_END)) {
        return 0;
    }
    const std::int64_t end = vesk::platform::tell_file(file.get());
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// The file is no longer the one registered; a person is told how it differs.
[[noreturn]] void file_changed(const std::string& path, std::uint64_t size) {
    const vesk::platform::file_handle file = vesk::platform::open_regular_file(path, "rb");
    if (!file) {
        const int error = errno;
        throw explained_failure("File contents have changed.",
                                error == EINVAL ? std::string("It is not a regular file.")
                                                : std::string(std::strerror(error)) + ".");
    }
    throw explained_failure("File contents have changed.",
                            "It has " + std::to_string(size_now(path)) + " bytes now, " +
                                std::to_string(size) + " when it was registered.");
}

// The upload could not read the file. A file that shrank while it was sent is no longer the
// registered one; a read that failed (a disk error) says so with the system's text, and the row
// stays for a --continue once the disk reads again.
[[noreturn]] void video_unreadable(int error, const std::string& path, std::uint64_t size) {
    if (error == 0 || size_now(path) < size) {
        file_changed(path, size);
    }
    throw std::runtime_error(std::string("Error reading video file: ") + std::strerror(error));
}

// What one question or upload brought back: the reply's status and body.
struct answer {
    long status = 0;
    std::string body;
};

// The answer to the status question, and for a 308 the first byte the service lacks.
struct held_part {
    answer reply;
    std::uint64_t offset = 0;
};

// Asks the status question until it gets a reply. A question that gets none is reported on the
// current line (no line break before the error) and asked again after the back-off.
held_part ask_held(vesk::http::session& session, const std::string& url, const std::string& md5,
                   retry_wait& wait, line_printer& out) {
    vesk::http::headers question = question_headers(md5);
    for (;;) {
        vesk::http::transfer_result result = session.put_file(url, "", question);
        if (result.code == vesk::http::transfer_code::ok) {
            held_part held{{session.response_code(), std::move(result.body)}, 0};
            if (held.reply.status == incomplete) {
                const vesk::http::headers& reply = session.final_response_headers();
                if (reply.contains("Range")) {
                    held.offset = range_offset(reply.get("Range"));
                }
            }
            return held;
        }
        const bool first = wait.failures_begin();
        const std::uint64_t pause = wait.take_network_pause();
        report_network_failure(upload_phase::transfer, session, result.code, false, out,
                               {service_host(url), pause, first});
        wait.pause(pause);
    }
}

// Sends the file's bytes from `offset` with the progress hook installed. Returns the reply, or
// nothing when the upload was cut off without one (the failure is reported).
std::optional<answer> send_from(vesk::http::session& session, const std::string& url,
                                const std::string& path, std::uint64_t size, const std::string& md5,
                                std::uint64_t offset,
                                const vesk::http::session::progress_hook& progress,
                                retry_wait& wait, line_printer& out,
                                const attempt_hook& attempt_start) {
    // A file shorter than registered cannot deliver the bytes the service expects.
    if (size_now(path) < size) {
        file_changed(path, size);
    }
    vesk::http::headers upload = upload_headers(md5, offset, size);
    if (attempt_start) {
        attempt_start(offset);
    }
    session.set_upload_progress(progress);
    wait.upload_starting();
    vesk::http::transfer_result result = session.put_file(url, path, offset, upload);
    session.set_upload_progress({});
    if (result.code == vesk::http::transfer_code::read_error) {
        video_unreadable(session.upload_read_error(), path, size);
    }
    if (result.code != vesk::http::transfer_code::ok) {
        report_network_failure(upload_phase::transfer, session, result.code, true, out,
                               {service_host(url), std::nullopt, wait.failures_begin()});
        return std::nullopt;
    }
    return answer{session.response_code(), std::move(result.body)};
}

}  // namespace

std::uint64_t range_offset(const std::string& range) {
    const std::size_t dash = range.rfind('-');
    const std::uint64_t last = vesk::parse_integer<std::uint64_t>(
        dash == std::string::npos ? range : range.substr(dash + 1));
    return last == std::numeric_limits<std::uint64_t>::max() ? last : last + 1;
}

void transfer_file(vesk::http::session& session, const std::string& url, const std::string& path,
                   std::uint64_t size, const std::string& md5,
                   const vesk::http::session::progress_hook& progress, retry_wait& wait,
                   line_printer& out, const attempt_hook& attempt_start) {
    // Whether the last upload attempt ended without a reply, and where it began: the next answer
    // to the question tells whether it got anywhere.
    bool after_cut = false;
    std::uint64_t cut_from = 0;
    for (;;) {
        held_part held = ask_held(session, url, md5, wait, out);
        answer last = std::move(held.reply);
        if (last.status == incomplete) {
            // The service claims at least as much as the file holds: no range is left to send,
            // and asking again would get the same answer.
            if (held.offset >= size) {
                throw std::runtime_error(
                    failure_message(upload_phase::transfer, session, last.body));
            }
            if (after_cut) {
                const bool progressed = held.offset > cut_from;
                const std::uint64_t pause = wait.take_cut_upload_pause(progressed);
                if (!progressed) {
                    announce_no_progress(out, service_host(url), pause);
                }
                if (pause > 0) {
                    wait.pause(pause);
                }
                after_cut = false;
            }
            std::optional<answer> sent = send_from(session, url, path, size, md5, held.offset,
                                                   progress, wait, out, attempt_start);
            if (!sent) {
                after_cut = true;
                cut_from = held.offset;
                continue;
            }
            last = std::move(*sent);
        }
        if (last.status == complete) {
            return;
        }
        wait_out_or_fail(upload_phase::transfer, session, last.body, out, wait);
    }
}

}  // namespace reelpost
