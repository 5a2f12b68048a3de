#include "vesk/http/trace.hpp"

#include <cstdio>
#include <string_view>

#include "vesk/text/istring.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk::http {

namespace {

constexpr std::string_view redacted = "[redacted]";

bool carries_credentials(const std::string& line) {
    const vesk::istring name = vesk::to_istring(line);
    return vesk::starts_with(name, "Authorization:") ||
           vesk::starts_with(name, "Proxy-Authorization:");
}

// "Authorization: Basic dTpw" becomes "Authorization: Basic [redacted]".
std::string redact_line(const std::string& line) {
    std::size_t at = line.find(':') + 1;
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    const std::size_t scheme_end = line.find(' ', at);
    std::string out = line.substr(0, scheme_end == std::string::npos ? line.size() : scheme_end);
    out += ' ';
    out += redacted;
    return out;
}

}  // namespace

std::string redact_credentials(const std::string& header_block) {
    std::string out;
    out.reserve(header_block.size());
    std::size_t start = 0;
    while (start < header_block.size()) {
        std::size_t end = header_block.find('\n', start);
        end = end == std::string::npos ? header_block.size() : end + 1;
        std::string line = header_block.substr(start, end - start);
        if (carries_credentials(line)) {
            const std::size_t content_end = line.find_first_of("\r\n");
            const std::string line_end =
                content_end == std::string::npos ? std::string() : line.substr(content_end);
            line = redact_line(line.substr(0, content_end)) + line_end;
        }
        out += line;
        start = end;
    }
    return out;
}

std::string request_trace::complete_lines(std::string_view piece) {
    pending_.append(piece);
    const std::size_t last_line_end = pending_.rfind('\n');
    if (last_line_end == std::string::npos) {
        return {};
    }
    std::string lines = pending_.substr(0, last_line_end + 1);
    pending_.erase(0, last_line_end + 1);
    return redact_credentials(lines);
}

int write_trace(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size, void* user) {
    const char* prefix = nullptr;
    switch (type) {
        case CURLINFO_TEXT:
            prefix = "* ";
            break;
        case CURLINFO_HEADER_IN:
            prefix = "< ";
            break;
        case CURLINFO_HEADER_OUT:
            prefix = "> ";
            break;
        default:
            // Like libcurl's own trace: no body data.
            return 0;
    }
    try {
        std::string text(data, size);
        if (type == CURLINFO_HEADER_OUT) {
            text = static_cast<request_trace*>(user)->complete_lines(text);
            if (text.empty()) {
                return 0;
            }
        }
        std::fputs(prefix, stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
    } catch (...) {
        // Out of memory: the trace line is lost, the transfer goes on.
    }
    return 0;
}

}  // namespace vesk::http
