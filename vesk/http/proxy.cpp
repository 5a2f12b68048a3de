#include "vesk/http/proxy.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "vesk/http/detail/libcurl_url.hpp"
#include "vesk/http/detail/proxy_options.hpp"

#include "vesk/platform/environment.hpp"
#include "vesk/platform/system_proxy.hpp"

namespace vesk::http {

namespace {

// The names libcurl itself reads for an https URL, in its order: the scheme's own variable
// before the one for every scheme, lower case before upper case.
constexpr std::array<const char*, 4> https_proxy_variables = {"https_proxy", "HTTPS_PROXY",
                                                              "all_proxy", "ALL_PROXY"};
constexpr std::array<const char*, 2> no_proxy_variables = {"no_proxy", "NO_PROXY"};

std::optional<std::string> first_set(const auto& names, const variable_lookup& variable) {
    for (const char* name : names) {
        if (std::optional<std::string> value = variable(name); value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

struct url_cleanup {
    void operator()(CURLU* handle) const noexcept { curl_url_cleanup(handle); }
};

// Whether the proxy URL names a user ("http://user:password@host:port"), read as libcurl reads it.
bool names_user(const std::string& proxy) {
    const std::unique_ptr<CURLU, url_cleanup> handle(curl_url());
    char* user = nullptr;
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, proxy.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_USER, &user, 0) != CURLUE_OK) {
        return false;
    }
    const bool named = user != nullptr && *user != '\0';
    curl_free(user);
    return named;
}

// The schemes a proxy's 407 is answered with, the strongest it offers first (libcurl's choice).
constexpr unsigned long proxy_schemes_with_credentials =
    CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;
// Without credentials only the user's own logon can answer, which never goes out in the clear.
constexpr unsigned long proxy_schemes_by_logon = CURLAUTH_NTLM | CURLAUTH_NEGOTIATE;

bool has_own_logon() {
    const curl_version_info_data* const info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_SSPI) != 0;
}

}  // namespace

proxy_choice choose_proxy(const std::string& url, const variable_lookup& variable,
                          const system_proxy_lookup& system) {
    // The scheme as libcurl reads it, which decides what libcurl speaks.
    const std::optional<std::string> origin = detail::origin_of(url);
    if (!origin || !origin->starts_with("https://")) {
        return {};
    }
    proxy_choice choice;
    choice.no_proxy = first_set(no_proxy_variables, variable).value_or("");
    if (std::optional<std::string> named = first_set(https_proxy_variables, variable)) {
        choice.proxy = std::move(*named);
    } else if (std::optional<std::string> configured = system(url)) {
        choice.proxy = std::move(*configured);
    }
    return choice;
}

proxy_choice choose_proxy(const std::string& url) {
    return choose_proxy(
        url, [](const char* name) { return vesk::platform::environment_variable(name); },
        [](const std::string& target) { return vesk::platform::system_proxy(target); });
}

namespace detail {

void set_proxy_options(void* handle, const std::string& url) {
    CURL* const h = static_cast<CURL*>(handle);
    const proxy_choice choice = choose_proxy(url);
    // An empty proxy text is a direct connection whatever the environment says; an empty list
    // keeps libcurl from reading no_proxy on its own.
    curl_easy_setopt(h, CURLOPT_PROXY, choice.proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, choice.no_proxy.c_str());
    if (choice.proxy.empty()) {
        return;
    }
    if (names_user(choice.proxy)) {
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, proxy_schemes_with_credentials);
    } else if (has_own_logon()) {
        // An empty user name stands for the logged-on user.
        curl_easy_setopt(h, CURLOPT_PROXYAUTH, proxy_schemes_by_logon);
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, "");
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, "");
    }
}

}  // namespace detail

}  // namespace vesk::http
