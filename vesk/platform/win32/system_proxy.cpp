#include "vesk/platform/system_proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "vesk/platform/detail/utf16.hpp"
#include "vesk/platform/interrupt.hpp"

namespace vesk::platform {

namespace {

// Texts WinHTTP hands over belong to the caller, who frees them with GlobalFree.
struct global_free {
    void operator()(wchar_t* text) const noexcept { GlobalFree(text); }
};
using global_text = std::unique_ptr<wchar_t, global_free>;

struct internet_close {
    void operator()(void* handle) const noexcept { WinHttpCloseHandle(handle); }
};
using internet_handle = std::unique_ptr<void, internet_close>;

// WinHTTP fetches and runs an automatic configuration script itself; each of its steps (name,
// connection, request, answer) is limited to this, but not the whole, nor the script's run: the
// worker's deadline bounds those.
constexpr int script_timeout_ms = 10000;
// WINHTTP_AUTOPROXY_NO_CACHE_CLIENT and _SVC, which mingw-w64's header lacks.
constexpr DWORD autoproxy_no_client_cache = 0x00080000;
constexpr DWORD autoproxy_no_service_cache = 0x00100000;
// How often the wait for the worker looks for an interrupt.
constexpr std::chrono::milliseconds interrupt_poll{50};

// Separators of WinHTTP's proxy and bypass lists.
constexpr std::wstring_view list_separators = L"; \t\r\n";

wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// '*' stands for any run of characters; letters match without regard to case.
bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

struct url_parts {
    std::wstring_view scheme;
    std::wstring_view host;
    std::wstring_view port;
};

// "host:port" or "[v6]:port" into its host and port ("" when none).
std::pair<std::wstring_view, std::wstring_view> split_host_port(std::wstring_view authority) {
    const std::size_t bracket = authority.rfind(L']');
    const std::size_t colon = authority.rfind(L':');
    if (colon == std::wstring_view::npos ||
        (bracket != std::wstring_view::npos && colon < bracket)) {
        return {authority, {}};
    }
    return {authority.substr(0, colon), authority.substr(colon + 1)};
}

url_parts split_url(std::wstring_view url) {
    url_parts parts;
    const std::size_t mark = url.find(L"://");
    if (mark == std::wstring_view::npos) {
        return parts;
    }
    parts.scheme = url.substr(0, mark);
    std::wstring_view authority = url.substr(mark + 3);
    authority = authority.substr(0, authority.find_first_of(L"/?#"));
    // The host follows the last '@'.
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::tie(parts.host, parts.port) = split_host_port(authority);
    return parts;
}

template <class Visit>
void for_each_entry(std::wstring_view list, Visit visit) {
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(list_separators, start);
        end = end == std::wstring_view::npos ? list.size() : end;
        if (end > start && visit(list.substr(start, end - start))) {
            return;
        }
        start = end + 1;
    }
}

// A bypass entry is "<local>" (a name without a dot: a computer of the local network), or a
// host pattern with '*', with an optional "scheme://" before it and ":port" after it.
bool bypassed(std::wstring_view list, const url_parts& url) {
    bool found = false;
    for_each_entry(list, [&](std::wstring_view entry) {
        if (glob_matches(L"<local>", entry)) {
            found = url.host.find_first_of(L".:") == std::wstring_view::npos;
            return found;
        }
        if (const std::size_t mark = entry.find(L"://"); mark != std::wstring_view::npos) {
            if (!glob_matches(entry.substr(0, mark), url.scheme)) {
                return false;
            }
            entry.remove_prefix(mark + 3);
        }
        const auto [host, port] = split_host_port(entry);
        found = glob_matches(host, url.host) && (port.empty() || glob_matches(port, url.port));
        return found;
    });
    return found;
}

// The entry of a fixed proxy list for the scheme: "https=host:port" for https URLs, a plain
// "host:port" for every scheme that has no entry of its own.
std::optional<std::wstring_view> proxy_for_scheme(std::wstring_view list,
                                                  std::wstring_view scheme) {
    std::optional<std::wstring_view> plain;
    std::optional<std::wstring_view> own;
    for_each_entry(list, [&](std::wstring_view entry) {
        const std::size_t equals = entry.find(L'=');
        if (equals == std::wstring_view::npos) {
            if (!plain) {
                plain = entry;
            }
        } else if (!own && glob_matches(entry.substr(0, equals), scheme) &&
                   equals + 1 < entry.size()) {
            own = entry.substr(equals + 1);
        }
        return false;
    });
    return own ? own : plain;
}

// What the automatic configuration script at `script` answers for `url`: the first proxy it
// names, "" for a direct connection, nothing when it could not be fetched or run.
std::optional<std::wstring> script_proxy(const std::wstring& url, const wchar_t* script) {
    const internet_handle session(WinHttpOpen(L"ReelPost", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return std::nullopt;
    }
    WinHttpSetTimeouts(session.get(), script_timeout_ms, script_timeout_ms, script_timeout_ms,
                       script_timeout_ms);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // The configured script only: WINHTTP_AUTOPROXY_AUTO_DETECT would ask the network (WPAD).
    // WinHTTP's own caches of the answer are left out: a failure would be kept for minutes.
    options.dwFlags =
        WINHTTP_AUTOPROXY_CONFIG_URL | autoproxy_no_client_cache | autoproxy_no_service_cache;
    options.lpszAutoConfigUrl = script;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info)) {
        return std::nullopt;
    }
    const global_text proxy(info.lpszProxy);
    const global_text bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy) {
        return std::wstring();
    }
    std::wstring first;
    for_each_entry(proxy.get(), [&](std::wstring_view entry) {
        first = entry;
        return true;
    });
    return first;
}

// One question to the script, asked by a worker thread that may outlive the caller's wait: the
// worker and the callers share it.
struct script_job {
    std::wstring script;
    std::wstring url;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<std::wstring> proxy;
    // A caller has waited its whole deadline for it: later callers do not wait again.
    bool overran = false;
};

std::shared_ptr<script_job> start_job(const std::wstring& url, const wchar_t* script) {
    auto job = std::make_shared<script_job>();
    job->script = script;
    job->url = url;
    std::thread([job] {
        std::optional<std::wstring> answer = script_proxy(job->url, job->script.c_str());
        {
            const std::lock_guard<std::mutex> held(job->lock);
            job->proxy = std::move(answer);
            job->done = true;
        }
        job->finished.notify_all();
    }).detach();
    return job;
}

// The script's answer for the last URL asked, kept: the run asks for its one upload URL again and
// again, and each answer costs a download and a script run. A failure is not kept.
struct script_answer {
    std::wstring script;
    std::wstring url;
    std::optional<std::wstring> proxy;
};

std::optional<std::wstring> cached_script_proxy(const std::wstring& url, const wchar_t* script,
                                                std::chrono::milliseconds deadline) {
    static std::mutex lock;
    static std::optional<script_answer> last;
    static std::shared_ptr<script_job> running;
    const std::lock_guard<std::mutex> held(lock);
    if (last && last->script == script && last->url == url) {
        return last->proxy;
    }
    if (!running || running->script != script || running->url != url) {
        running = start_job(url, script);
    }
    const std::shared_ptr<script_job> job = running;
    std::unique_lock<std::mutex> waiting(job->lock);
    const auto end = std::chrono::steady_clock::now() + (job->overran ? deadline.zero() : deadline);
    while (!job->done && !interrupt_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            break;
        }
        job->finished.wait_for(
            waiting, std::min<std::chrono::steady_clock::duration>(interrupt_poll, end - now));
    }
    if (!job->done) {
        // Still fetching or running: the fixed settings answer now, and the worker's answer is
        // taken by a later call once it has one.
        job->overran = job->overran || std::chrono::steady_clock::now() >= end;
        return std::nullopt;
    }
    std::optional<std::wstring> answer = job->proxy;
    waiting.unlock();
    running.reset();
    if (answer) {
        last = script_answer{script, url, answer};
    }
    return answer;
}

}  // namespace

std::optional<std::string> system_proxy(const std::string& url) {
    return system_proxy(url, script_deadline);
}

std::optional<std::string> system_proxy(const std::string& url,
                                        std::chrono::milliseconds deadline) {
    const std::optional<std::wstring> wide_url = detail::to_utf16(url);
    if (!wide_url) {
        return std::nullopt;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return std::nullopt;
    }
    const global_text script(config.lpszAutoConfigUrl);
    const global_text proxy(config.lpszProxy);
    const global_text bypass(config.lpszProxyBypass);
    if (script && *script.get() != L'\0') {
        if (const std::optional<std::wstring> answer =
                cached_script_proxy(*wide_url, script.get(), deadline)) {
            return answer->empty() ? std::nullopt : std::optional(detail::to_utf8(*answer));
        }
        // A script that cannot be had leaves the fixed settings, as in the system's own use.
    }
    if (!proxy || *proxy.get() == L'\0') {
        return std::nullopt;
    }
    const url_parts parts = split_url(*wide_url);
    if (bypass && bypassed(bypass.get(), parts)) {
        return std::nullopt;
    }
    const std::optional<std::wstring_view> chosen = proxy_for_scheme(proxy.get(), parts.scheme);
    if (!chosen) {
        return std::nullopt;
    }
    return detail::to_utf8(*chosen);
}

}  // namespace vesk::platform
