// URL benchmark: vesk::url beside libcurl's URL interface on the same work, in one run. Each
// variant parses every URL of a corpus (the shapes the program and its service meet: ports,
// user information, dot segments, percent-encoding, queries, fragments, IPv6 hosts) and makes
// its normalised text again, many times over; vesk: url(text).to_string(), libcurl:
// curl_url_set(CURLUPART_URL) then curl_url_get(CURLUPART_URL) on one handle. Each variant runs
// in a process of its own for its peak memory; rounds alternate (A B A B); the medians, the
// ratio (goal: vesk faster, below 1) and the peaks are printed.
//
//   bench_url [--rounds N] [--passes N]
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/variants.hpp"
#include "vesk/url/url.hpp"

namespace {

const char* const corpus[] = {
    "https://upload.example.com/api/v2/videos?id=1234567&token=abcdef0123456789",
    "http://example.com",
    "https://user:secret@example.com:8443/path/to/file.mp4#t=30",
    "HTTPS://Upload.Example.COM/A/./b/../C/index.html?q=1&q=2",
    "http://127.0.0.1:8080/upload/1234/parts/17?offset=16777216&length=16777216",
    "https://[::1]:4443/status?x=%20y%2Fz",
    "http://example.org/%7Euser/videos/holiday%202026.mp4",
    "https://example.net/a/b/c/d/e/f/g/h/../../../../x/y/z?very=long&query=string&with=many"
    "&fields=and&more=fields&and=more",
    "http://localhost/",
    "https://sub.domain.example.com/callback?redirect=https%3A%2F%2Fexample.com%2Fdone&state=xyz",
    "http://example.com:80/default/port",
    "https://example.com/path;params?query#fragment",
    "http://a.b.c.d.e.example.test/one/two/three/four/five/six/seven/eight/nine/ten.html",
    "https://example.com/search?q=caf%C3%A9+cr%C3%A8me&lang=fr",
    "http://user@example.com/~home/./././file",
    "https://example.com/?",
};
constexpr std::size_t corpus_size = sizeof corpus / sizeof corpus[0];

// Bytes of normalised text made, so that no pass can be left out.
std::size_t run_vesk(long passes) {
    std::size_t made = 0;
    for (long pass = 0; pass < passes; ++pass) {
        for (const char* text : corpus) {
            const vesk::url parsed{std::string(text)};
            made += parsed.to_string().size();
        }
    }
    return made;
}

std::size_t run_curl(long passes) {
    CURLU* const handle = curl_url();
    std::size_t made = 0;
    for (long pass = 0; pass < passes; ++pass) {
        for (const char* text : corpus) {
            char* normalised = nullptr;
            if (curl_url_set(handle, CURLUPART_URL, text, 0) != CURLUE_OK ||
                curl_url_get(handle, CURLUPART_URL, &normalised, 0) != CURLUE_OK) {
                std::fprintf(stderr, "libcurl refused %s\n", text);
                std::exit(1);
            }
            made += std::strlen(normalised);
            curl_free(normalised);
        }
    }
    curl_url_cleanup(handle);
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--variant") == 0) {
        const long passes = std::atol(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        const std::size_t made =
            std::strcmp(argv[2], "vesk") == 0 ? run_vesk(passes) : run_curl(passes);
        const double seconds = bench::seconds_since(start);
        std::printf("%.6f %zu %ld\n", seconds, made, bench::peak_resident_kib());
        return 0;
    }
    int rounds = 5;
    long passes = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--passes") == 0) {
            passes = std::atol(argv[i + 1]);
        }
    }
    for (const char* text : corpus) {
        char* normalised = nullptr;
        CURLU* const handle = curl_url();
        curl_url_set(handle, CURLUPART_URL, text, 0);
        curl_url_get(handle, CURLUPART_URL, &normalised, 0);
        std::printf("  %s\n    vesk:    %s\n    libcurl: %s\n", text,
                    vesk::url(std::string(text)).to_string().c_str(), normalised);
        curl_free(normalised);
        curl_url_cleanup(handle);
    }
    const std::vector<std::string> names = {"libcurl", "vesk"};
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, long> peaks;
    std::printf("\n%zu URLs x %ld passes, %d rounds (A B A B), %s, %s\n", corpus_size, passes,
                rounds, curl_version(), bench::machine_load().c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (const std::string& name : names) {
            const std::string out = bench::run_variant(name, {std::to_string(passes)});
            double seconds = 0;
            std::size_t made = 0;
            long peak = 0;
            if (std::sscanf(out.c_str(), "%lf %zu %ld", &seconds, &made, &peak) != 3) {
                std::fprintf(stderr, "the %s variant printed no result\n", name.c_str());
                return 1;
            }
            times[name].push_back(seconds);
            peaks[name] = std::max(peaks[name], peak);
            std::printf("  %s %.3f s", name.c_str(), seconds);
        }
        std::printf("\n");
    }
    const double per_url =
        1e9 / static_cast<double>(corpus_size * static_cast<std::size_t>(passes));
    const double curl_time = bench::median(times["libcurl"]);
    const double vesk_time = bench::median(times["vesk"]);
    std::printf("\n%-8s %9s %12s %9s\n", "variant", "median s", "ns per URL", "peak MiB");
    for (const std::string& name : names) {
        const double t = bench::median(times[name]);
        std::printf("%-8s %9.3f %12.1f %9.1f\n", name.c_str(), t, t * per_url,
                    peaks[name] / 1024.0);
    }
    std::printf("vesk / libcurl: %.3f (goal: below 1)\ngoal %s\n", vesk_time / curl_time,
                vesk_time < curl_time ? "met" : "MISSED");
    return 0;
}
