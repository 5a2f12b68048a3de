// cookie_jar::set_cookie: each input line is one received header line, handed to two jars with
// fixed request URLs (plain http on a dotted host, https on a dotless host with a port) and a
// fixed clock. Whatever a jar keeps must apply to the URL that set it, and the Cookie header
// must be well-formed.
#include <string>

#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/text/istring.hpp"
#include "vesk/url/url.hpp"

namespace {

constexpr std::int64_t fixed_now = 1'700'000'000;  // 2023-11-14, inside every date range

void check_jar(vesk::http::cookie_jar& jar, const vesk::url& request_url) {
    for (const vesk::http::cookie& c : jar) {
        FUZZ_CHECK(!c.value().empty());
        FUZZ_CHECK(c.name().empty() || c.name().front() != '$');
        FUZZ_CHECK(c.matches(request_url, fixed_now));
    }
    const std::string header = jar.cookie_header(request_url);
    FUZZ_CHECK(header.empty() || header.rfind("$Version=1; ", 0) == 0);
    FUZZ_CHECK(header.empty() == jar.matching(request_url, false).empty());
    static_cast<void>(jar.matching(request_url, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const vesk::url plain("http://shop.example.com/dir/page");
    const vesk::url secure("https://intranet:8443/a/b/c");
    vesk::http::cookie_jar plain_jar([] { return fixed_now; });
    vesk::http::cookie_jar secure_jar([] { return fixed_now; });

    // Lines keep their line feed, as the session hands them over.
    std::string_view rest = input.view();
    for (;;) {
        const std::size_t lf = rest.find('\n');
        const vesk::istring header =
            vesk::to_istring(rest.substr(0, lf == rest.npos ? lf : lf + 1));
        plain_jar.set_cookie(plain, header);
        secure_jar.set_cookie(secure, header);
        if (lf == rest.npos) {
            break;
        }
        rest.remove_prefix(lf + 1);
    }
    check_jar(plain_jar, plain);
    check_jar(secure_jar, secure);
    return 0;
}
