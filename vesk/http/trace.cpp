#include "vesk/http/trace.hpp"

#include <algorithm>
#include <cstdio>

#include "vesk/text/istring.hpp"
#include "vesk/text/show_controls.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk::http {

namespace {

constexpr std::string_view redacted = "[redacted]";

bool carries_credentials(std::string_view line) {
    const vesk::istring name = vesk::to_istring(std::string(line.substr(0, 21)));
    return vesk::starts_with(name, "Authorization:") ||
           vesk::starts_with(name, "Proxy-Authorization:");
}

// "Authorization: Basic dTpw" becomes "Authorization: Basic [redacted]": the scheme tells what
// was sent, the rest is the secret.
std::string redact_authorization(std::string_view content) {
    std::size_t at = content.find(':') + 1;
    while (at < content.size() && content[at] == ' ') {
        ++at;
    }
    const std::size_t scheme_end = content.find(' ', at);
    std::string out(
        content.substr(0, scheme_end == std::string_view::npos ? content.size() : scheme_end));
    out += ' ';
    out += redacted;
    return out;
}

// The authority of a URL ends where its path, query or fragment begins, and a URL in a note
// ends at white space or a quote around it.
constexpr std::string_view authority_enders = "/?#\\ \t\r\n'\"<>";

// Every "scheme://user:password@host" becomes "scheme://[redacted]@host".
std::string redact_urls(std::string_view content) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t mark = content.find("://"); mark != std::string_view::npos;
         mark = content.find("://", mark)) {
        const std::size_t start = mark + 3;
        std::size_t end = content.find_first_of(authority_enders, start);
        end = end == std::string_view::npos ? content.size() : end;
        // The host follows the last '@': a password may hold an '@' of its own.
        const std::size_t at = content.substr(start, end - start).rfind('@');
        if (at != std::string_view::npos) {
            out.append(content.substr(done, start - done));
            out += redacted;
            done = start + at;
        }
        mark = end;
    }
    out.append(content.substr(done));
    return out;
}

}  // namespace

std::string redact_trace_line(std::string_view line) {
    const std::size_t content_end = std::min(line.find_first_of("\r\n"), line.size());
    const std::string_view content = line.substr(0, content_end);
    std::string out =
        carries_credentials(content) ? redact_authorization(content) : redact_urls(content);
    out.append(line.substr(content_end));
    return out;
}

std::string redact_credentials(std::string_view block) {
    std::string out;
    out.reserve(block.size());
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        end = end == std::string_view::npos ? block.size() : end + 1;
        out += redact_trace_line(block.substr(start, end - start));
        start = end;
    }
    return out;
}

std::string transfer_trace::complete_lines(trace_kind kind, std::string_view piece) {
    static constexpr std::array<std::string_view, 3> prefixes = {"* ", "< ", "> "};
    const auto index = static_cast<std::size_t>(kind);
    std::string& pending = pending_.at(index);
    pending.append(piece);
    const std::size_t last_line_end = pending.rfind('\n');
    if (last_line_end == std::string::npos) {
        return {};
    }
    // One prefix for what one piece completes, as libcurl writes its own trace. What a server
    // sent may hold terminal controls: they are shown, never acted on.
    std::string out(prefixes.at(index));
    out += vesk::show_controls(
        redact_credentials(std::string_view(pending).substr(0, last_line_end + 1)));
    pending.erase(0, last_line_end + 1);
    return out;
}

void transfer_trace::write(trace_kind kind, std::string_view piece) {
    const std::string text = complete_lines(kind, piece);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void transfer_trace::clear() {
    for (auto& pending : pending_) {
        pending.clear();
    }
}

}  // namespace vesk::http
