// A session whose jar takes a cookie and hands it back for the same site only, and a request to
// a port nothing listens on, which fails with a code instead of throwing.
#include <cstdint>
#include <cstdio>
#include <string>

#include "vesk/http/session.hpp"

int main() {
    vesk::http::session session("consumer/1", "", true, true, false);
    vesk::http::cookie_jar& jar = session.cookies();
    const vesk::url site("http://example.com/a/");
    jar.set_cookie(site, vesk::to_istring("Set-Cookie: id=42; Path=/"));
    const bool kept = jar.cookie_header(site).find("id=42") != std::string::npos &&
                      jar.cookie_header(vesk::url("http://example.org/")).empty();

    vesk::http::headers request_headers;
    const int code = session.head("http://127.0.0.1:1/", request_headers);
    const bool refused = code != vesk::http::transfer_code::ok && session.response_code() == 0;

    if (!kept || !refused) {
        std::printf("http consumer: %s\n", kept ? "the refused request was not reported"
                                                : "the jar did not give the cookie back");
        return 1;
    }
    std::printf("http consumer: ok\n");
    return 0;
}
