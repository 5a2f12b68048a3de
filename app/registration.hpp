#pragma once
// Registration of a new upload with the service, before any byte of the video is sent: one form
// POST of file name, size, digest, title, description and tags to the upload endpoint, repeated
// until the service answers 204.
#include <cstdint>
#include <string>

#include "app/line_printer.hpp"
#include "app/retry_wait.hpp"
#include "vesk/http/session.hpp"
#include "vesk/url/parameters.hpp"

namespace reelpost {

struct upload_details {
    std::string file;  // the video's full path
    std::uint64_t size = 0;
    std::string md5;
    std::string title;
    std::string description;
    std::string tags;
};

// The file name alone: the text after the path's last "\" or "/".
[[nodiscard]] std::string file_name_of(const std::string& path);

// The six form fields of the registration.
[[nodiscard]] vesk::parameters registration_fields(const upload_details& details);

// Posts the fields to `url` until the service answers 204. A request without an HTTP response
// is reported on `out` and sent again after the back-off; the script-engine condition is waited
// out; any other reply throws std::runtime_error "Register upload failed, " and its report.
void register_upload(vesk::http::session& session, const upload_details& details,
                     const std::string& url, retry_wait& wait,
                     line_printer& out = line_printer::standard());

}  // namespace reelpost
