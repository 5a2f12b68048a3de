#include "vesk/http/detail/libcurl_url.hpp"

#include <curl/curl.h>

#include <memory>

#include "vesk/text/letter_case.hpp"

namespace vesk::http::detail {

namespace {

struct url_cleanup {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};

struct text_free {
    void operator()(char* text) const noexcept { curl_free(text); }
};
using curl_text = std::unique_ptr<char, text_free>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    return std::string(curl_text(text).get());
}

using url_handle = std::unique_ptr<CURLU, url_cleanup>;

// `url` parsed as libcurl parses CURLOPT_URL, with the same scheme guess for a URL given without
// one; null when it cannot be parsed.
url_handle parse_request_url(const std::string& url) {
    url_handle handle(curl_url());
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                               CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        handle.reset();
    }
    return handle;
}

}  // namespace

std::optional<std::string> normalised_url(const std::string& url) {
    const url_handle handle = parse_request_url(url);
    if (!handle) {
        return std::nullopt;
    }
    return part(handle.get(), CURLUPART_URL, 0);
}

std::optional<std::string> origin_of(const std::string& url) {
    const url_handle handle = parse_request_url(url);
    if (!handle) {
        return std::nullopt;
    }
    const auto scheme = part(handle.get(), CURLUPART_SCHEME, 0);
    const auto host = part(handle.get(), CURLUPART_HOST, 0);
    const auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host) {
        return std::nullopt;
    }
    return vesk::to_lower(*scheme) + "://" + vesk::to_lower(*host) + ":" + port.value_or("");
}

std::optional<url_authority> authority_of(const std::string& url) {
    const url_handle handle = parse_request_url(url);
    if (!handle) {
        return std::nullopt;
    }
    std::optional<std::string> host = part(handle.get(), CURLUPART_HOST, 0);
    if (!host) {
        return std::nullopt;
    }
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
        *host = host->substr(1, host->size() - 2);
    }
    return url_authority{vesk::to_lower(*host),
                         part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("")};
}

std::optional<written_url_parts> written_parts_of(const std::string& url) {
    const url_handle handle = parse_request_url(url);
    if (!handle) {
        return std::nullopt;
    }
    const auto written = [&](CURLUPart which) { return part(handle.get(), which, 0).value_or(""); };
    return written_url_parts{written(CURLUPART_SCHEME), written(CURLUPART_USER),
                             written(CURLUPART_PASSWORD), written(CURLUPART_HOST)};
}

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
    const url_handle handle(curl_url());
    // Setting a relative URL on a handle that holds one resolves it, as libcurl's redirects do.
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(handle.get(), CURLUPART_URL, 0);
}

}  // namespace vesk::http::detail
