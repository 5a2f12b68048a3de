// Cookie benchmark: the Cookie header of a full jar (3,000 cookies: 60 domains of 50) made by
// vesk's cookie_jar beside libcurl's own cookie engine, in one run. libcurl makes its header only
// inside a request, so every variant sends the same requests over one kept-alive loopback
// connection to a small server of the benchmark's own, which keeps the last Cookie header it got:
//   plain    libcurl without cookies: the cost of the requests themselves;
//   libcurl  libcurl's engine holding the jar (CURLOPT_COOKIELIST);
//   vesk     the jar's cookie_header for the request URL (parsed as the session does), handed
//            to libcurl as CURLOPT_COOKIE.
// The cost of a header is a variant's time per request less plain's. Each variant runs in a
// process of its own for its peak memory; rounds alternate; the medians, the ratio vesk /
// libcurl (goal: below 1) and the peaks are printed. Both must send the same 50 cookies.
//
//   bench_cookie [--rounds N] [--requests N]
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/variants.hpp"
#include "vesk/http/cookie_jar.hpp"
#include "vesk/url/url.hpp"

namespace {

constexpr int domains = 60;
constexpr int cookies_per_domain = 50;
constexpr int requested_domain = 37;

std::string domain_name(int d) {
    return "site" + std::to_string(d) + ".example.test";
}
std::string cookie_name(int d, int c) {
    return "n" + std::to_string(d) + "_" + std::to_string(c);
}
std::string cookie_value(int d, int c) {
    return "v" + std::to_string(d * 1000 + c) + "-0123456789abcdef";
}
// Paths vary so that the jar has to compare them; every one admits the request's path.
const char* cookie_path(int c) {
    static const char* const paths[] = {"/", "/api", "/api/v2", "/api/v2/videos"};
    return paths[c % 4];
}

// Answers every request on its connections with an empty 200 and keeps the last Cookie header.
class loopback_server {
  public:
    loopback_server() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("loopback server");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~loopback_server() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::string last_cookie() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return last_cookie_;
    }

  private:
    void serve() {
        for (;;) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string pending;
            char buffer[16384];
            for (ssize_t n = 0; (n = ::read(connection, buffer, sizeof buffer)) > 0;) {
                pending.append(buffer, static_cast<std::size_t>(n));
                for (std::size_t end = 0; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
                    keep_cookie(pending.substr(0, end));
                    pending.erase(0, end + 4);
                    static constexpr char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                    if (::write(connection, answer, sizeof answer - 1) < 0) {
                        break;
                    }
                }
            }
            close(connection);
        }
    }
    void keep_cookie(const std::string& head) {
        const std::size_t at = head.find("\r\nCookie: ");
        const std::lock_guard<std::mutex> lock(mutex_);
        last_cookie_.clear();
        if (at != std::string::npos) {
            const std::size_t start = at + 10;
            last_cookie_ = head.substr(start, head.find("\r\n", start) - start);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string last_cookie_;
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The names of the cookies a header sends, whatever its dialect ("$" attributes left out).
std::set<std::string> names_in(const std::string& header) {
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find("; ", start);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string pair = header.substr(start, end - start);
        if (!pair.empty() && pair[0] != '$') {
            names.insert(pair.substr(0, pair.find('=')));
        }
        start = end + 2;
    }
    return names;
}

// One variant: prints "seconds-per-request cookies-sent peak".
int run(const std::string& variant, long requests) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    loopback_server server;
    const std::string host = domain_name(requested_domain);
    const std::string url =
        "http://" + host + ":" + std::to_string(server.port()) + "/api/v2/videos/upload";
    const std::string resolve = host + ":" + std::to_string(server.port()) + ":127.0.0.1";
    curl_slist* resolved = curl_slist_append(nullptr, resolve.c_str());
    CURL* const handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_RESOLVE, resolved);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

    vesk::http::cookie_jar jar;
    for (int d = 0; d < domains; ++d) {
        for (int c = 0; c < cookies_per_domain; ++c) {
            if (variant == "libcurl") {
                // Netscape format: domain, subdomains too, path, not secure, session, name, value.
                const std::string line = "." + domain_name(d) + "\tTRUE\t" + cookie_path(c) +
                                         "\tFALSE\t0\t" + cookie_name(d, c) + "\t" +
                                         cookie_value(d, c);
                curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
            } else if (variant == "vesk") {
                vesk::http::cookie cookie;
                cookie.set_domain(vesk::to_istring("." + domain_name(d)));
                cookie.set_raw_path(cookie_path(c));
                cookie.set_name(vesk::to_istring(cookie_name(d, c)));
                cookie.set_raw_value(cookie_value(d, c));
                jar.store(cookie);
            }
        }
    }
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < requests; ++i) {
        std::string header;
        if (variant == "vesk") {
            header = jar.cookie_header(vesk::url(url));
            curl_easy_setopt(handle, CURLOPT_COOKIE, header.c_str());
        }
        if (curl_easy_perform(handle) != CURLE_OK) {
            std::fprintf(stderr, "a request failed\n");
            return 1;
        }
    }
    const double seconds = bench::seconds_since(start);
    const std::set<std::string> sent = names_in(server.last_cookie());
    for (const std::string& name : sent) {
        if (name.rfind("n" + std::to_string(requested_domain) + "_", 0) != 0) {
            std::fprintf(stderr, "%s sent a cookie of another domain: %s\n", variant.c_str(),
                         name.c_str());
            return 1;
        }
    }
    curl_easy_cleanup(handle);
    curl_slist_free_all(resolved);
    std::printf("%.9f %zu %ld\n", seconds / static_cast<double>(requests), sent.size(),
                bench::peak_resident_kib());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--variant") == 0) {
        return run(argv[2], std::atol(argv[3]));
    }
    int rounds = 5;
    long requests = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--requests") == 0) {
            requests = std::atol(argv[i + 1]);
        }
    }
    const std::vector<std::string> names = {"plain", "libcurl", "vesk"};
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, long> peaks;
    std::map<std::string, std::size_t> sent;
    std::printf("%d cookies (%d domains of %d), %ld requests, %d rounds (A B C A B C), %s, %s\n",
                domains * cookies_per_domain, domains, cookies_per_domain, requests, rounds,
                curl_version(), bench::machine_load().c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (const std::string& name : names) {
            const std::string out = bench::run_variant(name, {std::to_string(requests)});
            double per_request = 0;
            long peak = 0;
            if (std::sscanf(out.c_str(), "%lf %zu %ld", &per_request, &sent[name], &peak) != 3) {
                std::fprintf(stderr, "the %s variant printed no result\n", name.c_str());
                return 1;
            }
            times[name].push_back(per_request);
            peaks[name] = std::max(peaks[name], peak);
            std::printf("  %s %.2f us", name.c_str(), per_request * 1e6);
        }
        std::printf("\n");
    }
    if (sent["libcurl"] != static_cast<std::size_t>(cookies_per_domain) ||
        sent["vesk"] != sent["libcurl"]) {
        std::fprintf(stderr, "the headers differ: libcurl sent %zu cookies, vesk %zu\n",
                     sent["libcurl"], sent["vesk"]);
        return 1;
    }
    const double plain = bench::median(times["plain"]);
    std::printf("\n%-8s %14s %17s %9s\n", "variant", "us per request", "us per header", "peak MiB");
    for (const std::string& name : names) {
        const double t = bench::median(times[name]);
        std::printf("%-8s %14.2f %17.2f %9.1f\n", name.c_str(), t * 1e6, (t - plain) * 1e6,
                    peaks[name] / 1024.0);
    }
    const double ratio =
        (bench::median(times["vesk"]) - plain) / (bench::median(times["libcurl"]) - plain);
    std::printf("header cost vesk / libcurl: %.3f (goal: below 1)\ngoal %s\n", ratio,
                ratio < 1 ? "met" : "MISSED");
    return 0;
}
