// cookie_jar::load and cookie_jar::save: the tab-separated cookie file, one line per cookie,
// with an optional "#COOKIE_" extension line before a cookie for what the line cannot hold
// (kind, ports, comment, comment URL).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/http/cookie_jar.hpp"
#include "vesk/platform/file.hpp"
#include "vesk/text/parse_integer.hpp"
#include "vesk/text/percent_coding.hpp"
#include "vesk/text/string_helpers.hpp"

namespace vesk::http {
namespace {

constexpr std::string_view file_header = "#Netscape HTTP cookie File\n\n";
constexpr std::string_view extension_prefix = "#COOKIE_";
constexpr std::string_view http_only_prefix = "#HttpOnly_";
constexpr std::size_t read_chunk = 64 * 1024;

std::string_view kind_marker(cookie_kind kind) {
    switch (kind) {
        case cookie_kind::rfc2109:
            return "#COOKIE_RFC2109";
        case cookie_kind::rfc2965:
            return "#COOKIE_RFC2965";
        case cookie_kind::netscape:
            break;
    }
    return "#COOKIE_NETSCAPE";
}

// The comment URL counts as set unless it renders like the empty URL.
bool needs_extension(const cookie& c) {
    return c.kind() != cookie_kind::netscape || !c.ports().empty() || !c.comment().empty() ||
           c.comment_url().to_string() != "/";
}

std::string extension_line(const cookie& c) {
    std::string line(kind_marker(c.kind()));
    line += '\t';
    const std::string ports = c.port_list();
    line += ports.empty() ? "0" : ports;
    line +=
        "\t\"" + percent_encode(c.comment(), "") + "\"\t\"" + c.comment_url().to_string() + "\"\n";
    return line;
}

std::string cookie_line(const cookie& c) {
    const std::string domain = to_string(c.domain());
    std::string line;
    if (!c.scriptable()) {
        line += http_only_prefix;
    }
    line += domain;
    line += starts_with(domain, '.') ? "\tTRUE\t" : "\tFALSE\t";
    line += c.path();
    line += c.secure() ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(c.expires()) + '\t' + to_string(c.name()) + '\t' + c.value() + '\n';
    return line;
}

// Whether the cookie line reads back as this cookie: no field may be empty or hold a TAB or a
// line feed, and a first field beginning with "#" must be the HttpOnly marker (any other would
// read as a comment or, worse, as a marker line that changes the next cookie).
bool fits_file_line(const cookie& c) {
    const std::string domain = to_string(c.domain());
    const auto clean = [](std::string_view field) {
        return !field.empty() && field.find_first_of("\t\n") == std::string_view::npos;
    };
    const bool first_field_ok = c.scriptable() ? clean(domain) && !starts_with(domain, '#')
                                               : domain.find_first_of("\t\n") == std::string::npos;
    return first_field_ok && clean(c.path()) && clean(to_string(c.name())) && clean(c.value());
}

// Fields between single separators; empty fields are skipped.
std::vector<std::string_view> split_fields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        std::size_t end = line.find(separator, pos);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > pos) {
            fields.push_back(line.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return fields;
}

// The text between the quotes of a field longer than 2 characters enclosed in them, else nothing.
bool quoted_content(std::string_view field, std::string_view& content) {
    if (field.size() <= 2 || field.front() != '"' || field.back() != '"') {
        return false;
    }
    content = field.substr(1, field.size() - 2);
    return true;
}

void apply_extension(cookie& c, std::string_view line) {
    const auto fields = split_fields(line, '\t');
    if (fields.size() < 4) {
        return;
    }
    if (fields[0] == "#COOKIE_RFC2109") {
        c.set_kind(cookie_kind::rfc2109);
    } else if (fields[0] == "#COOKIE_RFC2965") {
        c.set_kind(cookie_kind::rfc2965);
    } else {
        c.set_kind(cookie_kind::netscape);
    }
    if (fields[1] != "0") {
        cookie::port_set ports;
        for (const std::string_view piece : split_fields(fields[1], ',')) {
            ports.insert(parse_integer<std::uint16_t>(piece));
        }
        c.set_ports(ports);
    }
    std::string_view content;
    if (quoted_content(fields[2], content)) {
        c.set_comment(percent_decode(content));
    }
    if (quoted_content(fields[3], content)) {
        c.set_comment_url(url(std::string(content)));
    }
}

void read_cookie_line(cookie_jar& jar, std::string_view line, std::string_view extension) {
    cookie c;
    c.set_kind(cookie_kind::netscape);
    if (!extension.empty()) {
        apply_extension(c, extension);
    }
    const auto fields = split_fields(line, '\t');
    if (fields.size() < 7) {
        return;
    }
    std::string_view domain = fields[0];
    c.set_scriptable(!domain.starts_with(http_only_prefix));
    if (!c.scriptable()) {
        domain.remove_prefix(http_only_prefix.size());
    }
    c.set_domain(to_istring(domain));
    c.set_raw_path(std::string(fields[2]));
    c.set_secure(fields[3] == "TRUE");
    c.set_expires(parse_integer<std::int64_t>(fields[4]));
    c.set_name(to_istring(fields[5]));
    c.set_raw_value(std::string(fields[6]));
    jar.store(c);
}

}  // namespace

bool cookie_jar::save(const std::string& file_name, bool include_session_cookies) {
    // Appending, never truncating: a later save's lines override earlier ones when loaded.
    // The file holds session secrets, so a new one is readable by its owner only.
    const platform::file_handle file = platform::open_private_file(file_name, "a");
    if (!file) {
        return false;
    }
    std::string text(file_header);
    for (const cookie& c : *this) {  // the walk removes dead cookies
        if ((c.expires() == 0 && !include_session_cookies) || !fits_file_line(c)) {
            continue;
        }
        if (needs_extension(c)) {
            text += extension_line(c);
        }
        text += cookie_line(c);
    }
    text += '\n';
    // Write failures are not reported: the jar itself is unaffected.
    (void)std::fwrite(text.data(), 1, text.size(), file.get());
    (void)std::fflush(file.get());
    return true;
}

bool cookie_jar::load(const std::string& file_name) {
    const platform::file_handle file = platform::open_file(file_name, "r");
    if (!file) {
        return false;
    }
    std::string text;
    std::vector<char> buffer(read_chunk);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        text.append(buffer.data(), got);
    }

    std::string pending_extension;
    std::size_t pos = 0;
    // A last line without its line feed is not read.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         pos = end + 1, end = text.find('\n', pos)) {
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        if (line.starts_with(extension_prefix)) {
            pending_extension = line;
            continue;
        }
        if (line.starts_with('#') && !line.starts_with(http_only_prefix)) {
            continue;  // a comment; a pending extension line stays pending
        }
        read_cookie_line(*this, line, pending_extension);
        pending_extension.clear();
    }
    return true;
}

}  // namespace vesk::http
