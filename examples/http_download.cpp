// HTTP with vesk::http::session: a GET whose answer sets a cookie, a second GET that sends it
// back, and a download into a file that the server cuts off three times and the session
// continues with byte-range requests until the file is whole. Transfer failures come back as
// result codes; an HTTP error status is still a completed transfer.
//
//   http_download BASE_URL OUTPUT_FILE
//
// BASE_URL is the tests' HTTP server (tests/http/servers/test_server.py prints its port):
// /respond answers with the headers it is asked for, /echo with the request it got, and /drop
// sends a pattern body but breaks the connection after `after` bytes of every answer.
#include <cstdio>
#include <iostream>
#include <string>

#include "vesk/http/session.hpp"
#include "vesk/url/query.hpp"

namespace {

// The line of `request` that begins with `name`, without its line end; empty when none does.
std::string header_line(const std::string& request, const std::string& name) {
    const std::size_t start = request.find("\r\n" + name);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = request.find("\r\n", start + 2);
    return request.substr(start + 2, end - start - 2);
}

bool failed(int code, const char* what) {
    if (code == vesk::http::transfer_code::ok) {
        return false;
    }
    std::cerr << what << " failed: " << vesk::http::session::error_text(code) << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: http_download BASE_URL OUTPUT_FILE\n";
        return 2;
    }
    const std::string base = argv[1];
    const std::string file = argv[2];
    std::remove(file.c_str());

    // No cookie file; redirects followed; the connect and stall time-outs on; no trace.
    vesk::http::session session("vesk-example/1.0", "", true, true, false);
    vesk::http::headers request_headers;

    const std::string query =
        vesk::encode_query({{"body", "welcome"}, {"header1", "Set-Cookie: visit=1; Path=/"}});
    vesk::http::transfer_result result = session.get(base + "/respond?" + query, request_headers);
    if (failed(result.code, "GET /respond")) {
        return 1;
    }
    std::cout << "GET /respond: " << session.response_code() << " \"" << result.body << "\"\n";
    for (const vesk::http::cookie& c : session.cookies()) {
        std::cout << "  stored cookie " << c.name() << "=" << c.value() << " for " << c.domain()
                  << c.path() << "\n";
    }

    result = session.get(base + "/echo", request_headers);
    if (failed(result.code, "GET /echo")) {
        return 1;
    }
    std::cout << "GET /echo: " << session.response_code() << ", the request carried\n  "
              << header_line(result.body, "Cookie:") << "\n";

    // 200000 bytes, the connection broken after every 65536 of them.
    const int code =
        session.download_get(file, base + "/drop?size=200000&after=65536", request_headers);
    if (failed(code, "download")) {
        return 1;
    }
    std::cout << "download: " << session.response_code() << ", " << file << " holds "
              << session.download_position() << " bytes\n";
    return 0;
}
