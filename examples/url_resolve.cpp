// URLs with vesk::url: a URL parsed into its decoded components, written back encoded, resolved
// against links relative to it, and its query read and changed as a map. Parsing takes any text
// and never throws.
//
//   url_resolve [URL]
#include <iostream>
#include <string>

#include "vesk/url/query.hpp"
#include "vesk/url/url.hpp"

namespace {

void show(const vesk::url& u) {
    std::cout << "  scheme    " << u.scheme() << "\n"
              << "  user      " << u.user() << "\n"
              << "  password  " << u.password() << "\n"
              << "  host      " << u.host() << "\n"
              << "  port      " << u.port() << " (given: " << u.port_text() << ")\n"
              << "  path      " << u.path() << "\n";
    for (const auto& [name, value] : u.query()) {
        std::cout << "  query     " << name << " = " << value << "\n";
    }
    std::cout << "  fragment  " << u.fragment() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = argc > 1 ? argv[1]
                                      : "HTTPS://alice:s%40cret@Media.Example.COM:8443"
                                        "/library/2024/../2025/./clips/index.html"
                                        "?sort=new&q=harbour%20at%20dawn#top";
    vesk::url base(text);
    std::cout << base.to_string() << "\n";
    show(base);

    // Each link is resolved against the URL as it stands; one with a scheme replaces it.
    for (const char* link :
         {"intro.html", "../posters/?page=2", "/about#team", "http://example.org/other"}) {
        vesk::url target = base;
        target.navigate(link);
        std::cout << link << "\n  -> " << target.to_string() << "\n";
    }

    // The query is a map of decoded names and values; it is encoded again on output.
    base.query().insert_or_assign("page", "3");
    base.query().erase("sort");
    base.set_fragment("");
    std::cout << "changed query: " << base.query_string() << "\n"
              << "  -> " << base.to_string() << "\n"
              << "form body: "
              << vesk::encode_query({{"title", "Harbour & dawn"}, {"tags", "sea,boats"}}) << "\n";
    return 0;
}
