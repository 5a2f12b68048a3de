#include "vesk/http/origin.hpp"

#include <curl/curl.h>

#include <memory>

#include "vesk/text/letter_case.hpp"

namespace vesk::http {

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

}  // namespace

std::optional<std::string> origin_of(const std::string& url) {
    const std::unique_ptr<CURLU, url_cleanup> handle(curl_url());
    // The same scheme guess libcurl applies to a URL given without one.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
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

}  // namespace vesk::http
