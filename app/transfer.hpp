#pragma once
// The resumable transfer of the video: a body-less PUT asks the service how much of the file it
// holds (308 with an optional Range), a PUT from that offset sends the rest with the progress
// hook installed, until the service answers 201. Network failures are retried after the back-off,
// the service's temporary conditions are waited out, any other reply ends the run.
#include <cstdint>
#include <functional>
#include <string>

#include "app/line_printer.hpp"
#include "app/retry_wait.hpp"
#include "vesk/http/session.hpp"

namespace reelpost {

// The first byte the service lacks, from the value of its Range header: the number after the
// last "-" (or the whole value), plus one. Unreadable numbers count as 0; a value too large to
// count further stays at the largest offset.
[[nodiscard]] std::uint64_t range_offset(const std::string& range);

// Told the offset an upload attempt sends from, before the attempt's first progress report.
using attempt_hook = std::function<void(std::uint64_t offset)>;

// Returns when the service holds the whole file; throws std::runtime_error "Upload failed, " and
// the report of the reply otherwise.
void transfer_file(vesk::http::session& session, const std::string& url, const std::string& path,
                   std::uint64_t size, const std::string& md5,
                   const vesk::http::session::progress_hook& progress, retry_wait& wait,
                   line_printer& out = line_printer::standard(),
                   const attempt_hook& attempt_start = {});

}  // namespace reelpost
