// Cookies with vesk::http::cookie_jar: Set-Cookie lines read in the context of the URL that sent
// them, the Cookie header each request URL gets, the jar written to a cookie file (the
// tab-separated format curl and browsers' export tools read) and read back into a new jar.
//
//   cookie_file COOKIE_FILE      (the file is created, or emptied first when it exists)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "vesk/http/cookie_jar.hpp"
#include "vesk/url/url.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: cookie_file COOKIE_FILE\n";
        return 2;
    }
    const std::string file = argv[1];
    std::remove(file.c_str());

    vesk::http::cookie_jar jar;
    const vesk::url sender("https://www.example.com/studio/");
    // Domain= widens a cookie to the site's other hosts; without Path= it applies to the sender's
    // path and below. An Expires date keeps it in the file; a session cookie is saved only when
    // asked. The Cookie header carries each cookie's path and domain, as RFC 2965 has it.
    jar.set_cookie(sender,
                   "Set-Cookie: session=9f2c41; Path=/; Domain=example.com; Secure; "
                   "HttpOnly; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
    jar.set_cookie(sender, "Set-Cookie: layout=wide");
    jar.set_cookie(sender, "Set-Cookie: tracker=1; Domain=example.org");  // not the sender's domain

    for (const char* target : {"https://www.example.com/studio/list", "https://media.example.com/",
                               "http://www.example.com/studio/list"}) {
        std::cout << target << "\n  Cookie: " << jar.cookie_header(vesk::url(target)) << "\n";
    }

    if (!jar.save(file, true)) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::cout << "--- " << file << "\n" << text.str() << "---\n";

    vesk::http::cookie_jar reloaded;
    if (!reloaded.load(file)) {
        std::cerr << "cannot read " << file << "\n";
        return 1;
    }
    for (const vesk::http::cookie& c : reloaded) {
        std::cout << c.name() << "=" << c.value() << " for " << c.domain() << c.path()
                  << (c.secure() ? ", https only" : "") << (c.scriptable() ? "" : ", HttpOnly")
                  << (c.expires() == 0 ? ", session" : ", expires " + std::to_string(c.expires()))
                  << "\n";
    }
    return 0;
}
