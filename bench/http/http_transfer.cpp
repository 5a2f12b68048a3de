// One file transfer through vesk::http::session, for the benchmark script to time against the
// curl command line: "put URL FILE" uploads FILE with put_file, "get URL FILE" downloads URL
// into FILE with download_get. Exit code 0 when the transfer worked and the status was 2xx.
#include <cstdio>
#include <string>

#include "vesk/http/session.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: http_transfer put|get URL FILE\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    vesk::http::session session("vesk-bench/1", "", true, false, false);
    vesk::http::headers none;
    int code = 0;
    if (mode == "put") {
        code = session.put_file(argv[2], argv[3], none).code;
    } else if (mode == "get") {
        code = session.download_get(argv[3], argv[2], none);
    } else {
        std::fputs("usage: http_transfer put|get URL FILE\n", stderr);
        return 2;
    }
    const long status = session.response_code();
    if (code != 0 || status < 200 || status > 299) {
        std::fprintf(stderr, "http_transfer: %s (status %ld)\n",
                     vesk::http::session::error_text(code), status);
        return 1;
    }
    return 0;
}
