// Proxies: plain http never goes through one, nor does this computer; https goes through the
// proxy the environment names, with TLS end to end through the tunnel and the proxy's
// authentication answered a few times at most; a proxy that refuses is told apart from one that
// cannot be reached, and a proxy setting that cannot be used is refused before anything is sent.
// Against Debian's squid on loopback, which knows nginx as service.test, and raw misbehaving
// proxies (servers/hostile_peer.py).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/http/hostile_peer.hpp"
#include "tests/http/test_servers.hpp"
#include "tests/http/test_session.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/environment.hpp"
#include "vesk/http/proxy.hpp"
#include "vesk/http/session.hpp"
#include "vesk/url/query.hpp"

namespace {

using vesk::http::headers;
using vesk::http::session;

// The variables that name proxies or exceptions, as libcurl and the session read them.
const std::vector<const char*> proxy_variables = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                  "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                                  "no_proxy",    "NO_PROXY"};

// One squid started by squid_fixture.py, for as long as the object lives.
struct squid {
    vesk::testing::child_process process;
    std::uint16_t port = 0;
    std::filesystem::path log;

    explicit squid(const std::string& schemes) {
        const std::string json = process.start(
            {VESK_TEST_PYTHON, std::string(VESK_TEST_SERVERS_DIR) + "/squid_fixture.py", schemes});
        const std::size_t at = json.find("\"port\": ");
        const std::size_t log_at = json.find("\"log\": \"");
        if (at == std::string::npos || log_at == std::string::npos) {
            throw std::runtime_error("squid did not start: " + json);
        }
        port = static_cast<std::uint16_t>(std::stoul(json.substr(at + 8)));
        const std::size_t log_start = log_at + 8;
        log = vesk::testing::local_path(
            json.substr(log_start, json.find('"', log_start) - log_start));
    }

    [[nodiscard]] std::string url(const std::string& user_info = "") const {
        return "http://" + user_info + "127.0.0.1:" + std::to_string(port);
    }

    // Lines of the access log holding `text`; squid writes a tunnel's line when it closes, so
    // this waits a little for one to come.
    [[nodiscard]] std::size_t logged(const std::string& text, std::size_t expected = 0) const {
        std::size_t count = 0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            count = 0;
            const std::string contents = vesk::test::read_file(log);
            for (std::size_t at = contents.find(text); at != std::string::npos;
                 at = contents.find(text, at + 1)) {
                ++count;
            }
            if (count >= expected) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return count;
    }
};

// One squid per set of schemes, shared by the tests of the binary.
const squid& proxy(const std::string& schemes) {
    static std::map<std::string, std::unique_ptr<squid>> running;
    auto& slot = running[schemes];
    if (!slot) {
        slot = std::make_unique<squid>(schemes);
    }
    return *slot;
}

using hostile_proxy = vesk::test::hostile_peer;

const std::string proxy_user = "proxyuser:proxy-pw@";

class SessionProxyTest : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear() {
        for (const char* name : proxy_variables) {
            ::unsetenv(name);
        }
    }
    static void set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
    }

    // A session that trusts the test CA of the nginx behind the proxy.
    static std::unique_ptr<session> trusting_session() {
        auto s = std::make_unique<session>("vesk-test/1", "", true, false, false);
        s->add_trust_anchor(vesk::test::read_file(vesk::test::nginx().ca_der));
        return s;
    }
    // nginx's file by the name squid knows it by, and by its loopback address.
    static std::string https_file(const char* host = "service.test") {
        const auto& server = vesk::test::nginx();
        vesk::test::write_file(server.root / "files" / "proxied.txt", "through the tunnel\n");
        return "https://" + std::string(host) + ":" + std::to_string(server.https_port) +
               "/files/proxied.txt";
    }
};

TEST_F(SessionProxyTest, PlainHttpNeverGoesThroughAProxyWhateverTheEnvironmentNames) {
    const squid& open = proxy("none");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "https_proxy"}) {
        clear();
        set(name, open.url());
        auto s = vesk::test::test_session();
        headers none;
        const std::string path = std::string("/echo?direct-") + name;
        const auto result = s.get(vesk::test::python().url(path), none);
        ASSERT_EQ(result.code, 0) << name << ": " << session::error_text(result.code);
        const auto echoed = vesk::test::parse_echo(result.body);
        // Sent to the server itself: the path alone, and no proxy's Via on the way.
        EXPECT_EQ(echoed.request_line, "GET " + path + " HTTP/1.1") << name;
        EXPECT_FALSE(echoed.has("Via")) << name;
        EXPECT_EQ(s.proxy_response_code(), 0) << name;
    }
    EXPECT_EQ(open.logged("direct-"), 0U);
}

TEST_F(SessionProxyTest, HttpsGoesThroughTheNamedProxyWithTheTrustStoreDecidingAtTheEnd) {
    const squid& open = proxy("none");
    const std::string url = https_file();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        clear();
        set(name, open.url());
        const std::size_t before = open.logged("CONNECT service.test:");
        {
            auto s = trusting_session();
            headers none;
            const auto result = s->get(url, none);
            ASSERT_EQ(result.code, 0) << name << ": " << session::error_text(result.code);
            EXPECT_EQ(s->response_code(), 200) << name;
            EXPECT_EQ(result.body, "through the tunnel\n") << name;
            EXPECT_EQ(s->proxy_response_code(), 200) << name;
        }
        EXPECT_EQ(open.logged("CONNECT service.test:", before + 1), before + 1) << name;
    }
    // The certificate is checked through the tunnel: a CA outside the trust store is refused.
    clear();
    set("HTTPS_PROXY", open.url());
    auto s = vesk::test::test_session();
    headers none;
    const auto result = s.get(url, none);
    EXPECT_EQ(result.code, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(s.proxy_response_code(), 200);
}

// Hosts of .invalid resolve nowhere: a host reached directly fails to resolve, one sent through
// the proxy reaches its CONNECT (which it refuses).
TEST_F(SessionProxyTest, NoProxyEntriesMatchAsTheirWritersMeanThem) {
    struct no_proxy_case {
        const char* no_proxy;
        const char* url;
        bool direct;
    };
    const std::vector<no_proxy_case> cases = {
        {"up.example.invalid", "https://up.example.invalid:8443/", true},
        {"example.invalid", "https://up.example.invalid:8443/", true},
        {".example.invalid", "https://up.example.invalid:8443/", true},
        {"*.example.invalid", "https://up.example.invalid:8443/", true},
        {"*.example.invalid", "https://example.invalid:8443/", true},
        {"UP.Example.Invalid.", "https://up.example.invalid:8443/", true},
        {"other.invalid, up.example.invalid:8443", "https://up.example.invalid:8443/", true},
        {"up.example.invalid:443", "https://up.example.invalid/", true},
        {"up.example.invalid:9443", "https://up.example.invalid:8443/", false},
        {"*.example.invalid:9443", "https://up.example.invalid:8443/", false},
        {"other.invalid", "https://up.example.invalid:8443/", false},
        {"xample.invalid", "https://up.example.invalid:8443/", false},
        {"*", "https://up.example.invalid:8443/", true},
        {"[fd00::1]", "https://[fd00::1]:8443/", true},
        {"[fd00::1]:8443", "https://[fd00::1]:8443/", true},
        {"[fd00::1]:9443", "https://[fd00::1]:8443/", false},
        {"192.0.2.0/24", "https://192.0.2.7:8443/", true},
        {"192.0.2.0/24", "https://198.51.100.7:8443/", false},
    };
    const hostile_proxy refusing("refuse-503");
    for (const auto& c : cases) {
        clear();
        set("HTTPS_PROXY", refusing.url());
        set("no_proxy", c.no_proxy);
        auto s = trusting_session();
        // A direct attempt at an address that does not answer ends within a second.
        s->set_timeouts(true);
        s->set_connect_timeout(std::chrono::seconds(1));
        const std::size_t before = refusing.requests();
        headers none;
        const auto result = s->get(c.url, none);
        const std::string label = std::string(c.no_proxy) + " for " + c.url;
        EXPECT_NE(result.code, 0) << label;
        EXPECT_EQ(refusing.requests(), before + (c.direct ? 0 : 1)) << label;
        EXPECT_EQ(s->proxy_response_code(), c.direct ? 0 : 503) << label;
    }
}

// This computer is reached directly whatever the variables say, also at the end of a redirect
// from a plain-http server: no proxy can reach it for the caller, and its services would be
// exposed to the proxy.
TEST_F(SessionProxyTest, ThisComputerIsNeverReachedThroughAProxy) {
    const hostile_proxy refusing("refuse-503");
    set("HTTPS_PROXY", refusing.url());
    set("no_proxy", "example.org");
    const auto& server = vesk::test::nginx();
    const std::string file = https_file("127.0.0.1");
    const std::string redirect = vesk::test::python().url(
        "/respond?" + vesk::encode_query({{"status", "302"}, {"header1", "Location: " + file}}));
    for (const std::string& url :
         {file, https_file("localhost"), https_file("127.0.0.1") + "?again", redirect}) {
        auto s = trusting_session();
        headers none;
        const auto result = s->get(url, none);
        ASSERT_EQ(result.code, 0) << url << ": " << session::error_text(result.code);
        EXPECT_EQ(s->response_code(), 200) << url;
        EXPECT_EQ(result.body, "through the tunnel\n") << url;
        EXPECT_EQ(s->proxy_response_code(), 0) << url;
    }
    // Other loopback addresses, which nothing here serves: refused at once, never proxied.
    for (const std::string& url :
         {"https://127.0.0.2:" + std::to_string(server.https_port) + "/",
          std::string("https://[::1]:1/"), std::string("https://LocalHost.:1/"),
          std::string("https://up.localhost:1/"), std::string("https://[::ffff:127.9.9.9]:1/")}) {
        auto s = trusting_session();
        headers none;
        EXPECT_NE(s->get(url, none).code, 0) << url;
        EXPECT_EQ(s->proxy_response_code(), 0) << url;
    }
    EXPECT_EQ(refusing.requests(), 0U);
}

TEST_F(SessionProxyTest, AProxyThatCannotBeReachedIsANetworkFailure) {
    const vesk::testing::refusing_port dead;
    set("HTTPS_PROXY", "http://" + proxy_user + "127.0.0.1:" + std::to_string(dead.port()));
    auto s = trusting_session();
    headers none;
    const auto result = s->get(https_file(), none);
    EXPECT_EQ(result.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(s->proxy_response_code(), 0);
    EXPECT_TRUE(s->proxy_auth_schemes().empty());
}

struct auth_case {
    const char* schemes;               // what the proxy asks for
    const char* user_info;             // in the proxy URL
    bool tunnel;                       // whether the tunnel is made
    std::vector<std::string> offered;  // the schemes the refusal names
};

TEST_F(SessionProxyTest, TheProxysAuthenticationIsAnsweredOrItsRefusalReported) {
    const std::vector<auth_case> cases = {
        {"basic", "proxyuser:proxy-pw@", true, {}},
        {"digest", "proxyuser:proxy-pw@", true, {}},
        {"basic,digest", "proxyuser:proxy-pw@", true, {}},
        // The proxy URL's user information is percent-decoded ("%2D" is '-').
        {"basic", "proxyuser:proxy%2Dpw@", true, {}},
        {"basic", "proxyuser:wrong@", false, {"Basic"}},
        {"digest", "proxyuser:wrong@", false, {"Digest"}},
        {"basic,digest", "", false, {"Basic", "Digest"}},
    };
    const std::string url = https_file();
    for (const auto& c : cases) {
        const squid& asking = proxy(c.schemes);
        set("HTTPS_PROXY", asking.url(c.user_info));
        auto s = trusting_session();
        headers none;
        const auto result = s->get(url, none);
        const std::string label = std::string(c.schemes) + " with '" + c.user_info + "'";
        if (c.tunnel) {
            ASSERT_EQ(result.code, 0) << label << ": " << session::error_text(result.code);
            EXPECT_EQ(s->response_code(), 200) << label;
            EXPECT_EQ(s->proxy_response_code(), 200) << label;
        } else {
            EXPECT_NE(result.code, 0) << label;
            EXPECT_EQ(s->proxy_response_code(), 407) << label;
            EXPECT_EQ(s->proxy_auth_schemes(), c.offered) << label;
        }
    }
}

TEST_F(SessionProxyTest, TheTraceShowsNoProxyPassword) {
    const squid& asking = proxy("basic");
    set("HTTPS_PROXY", asking.url(proxy_user));
    auto s = trusting_session();
    s->set_verbose(true);
    headers none;
    ::testing::internal::CaptureStderr();
    const auto result = s->get(https_file(), none);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(result.code, 0) << session::error_text(result.code);
    EXPECT_NE(trace.find("Proxy-Authorization: Basic [redacted]"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("proxy-pw"), std::string::npos) << trace;
    // "proxyuser:proxy-pw" in Basic's base64.
    EXPECT_EQ(trace.find("cHJveHl1c2VyOnByb3h5LXB3"), std::string::npos) << trace;
}

// Each keeps asking: for credentials it never takes (Digest with a nonce it calls stale, NTLM's
// challenge again), or for a logon no one here has (Negotiate).
TEST_F(SessionProxyTest, AProxyThatKeepsAskingIsAskedAFewTimesPerRequest) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"digest-stale", "Digest"}, {"ntlm", "NTLM"}, {"negotiate", "Negotiate"}};
    for (const auto& [mode, scheme] : cases) {
        const hostile_proxy asking(mode);
        set("HTTPS_PROXY", asking.url(proxy_user));
        auto s = trusting_session();
        headers none;
        const auto result = s->get(https_file(), none);
        EXPECT_EQ(result.code, CURLE_RECV_ERROR)
            << mode << ": " << session::error_text(result.code);
        EXPECT_EQ(s->proxy_response_code(), 407) << mode;
        EXPECT_EQ(s->proxy_auth_schemes(), std::vector<std::string>{scheme}) << mode;
        EXPECT_GE(asking.requests(), 1U) << mode;
        EXPECT_LE(asking.requests(), vesk::http::max_auth_rounds) << mode;
    }
}

// Nothing reaches the proxy, nor the service around it; the session says where the setting came
// from and what is wrong with it.
TEST_F(SessionProxyTest, AProxySettingThatCannotBeUsedIsRefusedBeforeAnythingIsSent) {
    using vesk::http::proxy_problem;
    const hostile_proxy refusing("refuse-503");
    const std::string at = "@127.0.0.1:" + std::to_string(refusing.port);
    const std::vector<std::pair<std::string, proxy_problem>> cases = {
        {"http://user:nul%00byte" + at, proxy_problem::control_byte_in_password},
        {"http://user:cr%0Dbyte" + at, proxy_problem::control_byte_in_password},
        {"http://user:lf%0abyte" + at, proxy_problem::control_byte_in_password},
        {"http://us%00er:pw" + at, proxy_problem::control_byte_in_user},
        {"http://us%0Aer" + at, proxy_problem::control_byte_in_user},
        {"http://user:p@ss" + at, proxy_problem::raw_at_sign},
        {"user@example.org:pw" + at, proxy_problem::raw_at_sign},
        {"http://user:pa/ss" + at, proxy_problem::unreadable},
        {"ftp://127.0.0.1:" + std::to_string(refusing.port), proxy_problem::unsupported_scheme},
        {"http://:" + std::to_string(refusing.port), proxy_problem::no_host},
        // Usable: sent to the proxy, which refuses the tunnel.
        {"http://user:p%40ss%2Fword" + at, proxy_problem::none},
        {"127.0.0.1:" + std::to_string(refusing.port), proxy_problem::none},
    };
    for (const auto& [proxy, problem] : cases) {
        clear();
        set("https_proxy", proxy);
        const std::size_t before = refusing.requests();
        auto s = trusting_session();
        headers none;
        const auto result = s->get(https_file(), none);
        if (problem == proxy_problem::none) {
            EXPECT_EQ(result.code, CURLE_RECV_ERROR) << proxy;
            EXPECT_EQ(s->proxy_response_code(), 503) << proxy;
            EXPECT_FALSE(s->unusable_proxy()) << proxy;
            EXPECT_EQ(refusing.requests(), before + 1) << proxy;
            continue;
        }
        EXPECT_EQ(result.code, vesk::http::transfer_code::bad_setting) << proxy;
        ASSERT_TRUE(s->unusable_proxy()) << proxy;
        EXPECT_EQ(s->unusable_proxy()->source, "https_proxy") << proxy;
        EXPECT_EQ(s->unusable_proxy()->problem, problem) << proxy;
        EXPECT_EQ(refusing.requests(), before) << proxy;
        // The next request starts without the last one's refusal.
        clear();
        EXPECT_EQ(s->get(vesk::test::python().url("/echo"), none).code, 0) << proxy;
        EXPECT_FALSE(s->unusable_proxy()) << proxy;
    }
}

// The rule itself, over environments and system settings the tests make up.
TEST(ProxyChoiceTest, TheEnvironmentThenTheSystemNameTheProxyOfHttpsAlone) {
    struct choice_case {
        const char* url;
        std::map<std::string, std::string> environment;
        std::optional<std::string> system;
        const char* proxy;
        const char* no_proxy;
    };
    const std::vector<choice_case> cases = {
        {"http://127.0.0.1:8080/up", {{"http_proxy", "a:1"}, {"ALL_PROXY", "b:2"}}, "c:3", "", ""},
        {"HTTP://localhost/up", {{"all_proxy", "b:2"}}, std::nullopt, "", ""},
        {"https://svc/up", {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, "c:3", "a:1", ""},
        {"https://svc/up", {{"https_proxy", ""}, {"HTTPS_PROXY", "b:2"}}, std::nullopt, "b:2", ""},
        {"https://svc/up", {{"all_proxy", "d:4"}, {"ALL_PROXY", "e:5"}}, "c:3", "d:4", ""},
        {"https://svc/up", {{"ALL_PROXY", "e:5"}, {"http_proxy", "a:1"}}, std::nullopt, "e:5", ""},
        {"https://svc/up", {{"http_proxy", "a:1"}}, "c:3", "c:3", ""},
        {"https://svc/up", {}, std::nullopt, "", ""},
        {"HTTPS://svc/up", {{"no_proxy", "svc"}, {"NO_PROXY", "x"}}, "c:3", "c:3", "svc"},
        {"https://svc/up", {{"NO_PROXY", "*"}, {"HTTPS_PROXY", "b:2"}}, std::nullopt, "b:2", "*"},
    };
    for (const auto& c : cases) {
        std::string asked;
        const auto choice = vesk::http::choose_proxy(
            c.url,
            [&](const char* name) -> std::optional<std::string> {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::nullopt : std::optional(found->second);
            },
            [&](const std::string& url) {
                asked = url;
                return c.system;
            });
        EXPECT_EQ(choice.proxy, c.proxy) << c.url << " with " << c.environment.size();
        EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.url;
        if (!asked.empty()) {
            EXPECT_EQ(asked, c.url);
        }
    }
}

}  // namespace

namespace {

// Where the proxy came from goes with its problem: the message that ends the run names it.
TEST(ProxyChoiceTest, TheChoiceNamesWhereItsProxyCameFromAndWhatIsWrongWithIt) {
    using vesk::http::proxy_problem;
    const auto system = [](const std::string&) -> std::optional<std::string> {
        return "http://user:p@ss@proxy.example:3128";
    };
    const auto choose = [&](std::map<std::string, std::string> environment) {
        return vesk::http::choose_proxy(
            "https://svc.example/up",
            [environment](const char* name) -> std::optional<std::string> {
                const auto found = environment.find(name);
                return found == environment.end() ? std::nullopt : std::optional(found->second);
            },
            system);
    };
    const auto from_system = choose({});
    EXPECT_EQ(from_system.source, "");
    EXPECT_EQ(from_system.problem, proxy_problem::raw_at_sign);
    const auto from_variable = choose({{"ALL_PROXY", "socks9://proxy.example:1080"}});
    EXPECT_EQ(from_variable.source, "ALL_PROXY");
    EXPECT_EQ(from_variable.problem, proxy_problem::unsupported_scheme);
    const auto usable = choose({{"all_proxy", "socks5h://proxy.example:1080"}});
    EXPECT_EQ(usable.source, "all_proxy");
    EXPECT_EQ(usable.problem, proxy_problem::none);
    // This computer is reached directly: its proxy setting is never looked at.
    const auto direct = vesk::http::choose_proxy(
        "https://127.0.0.1/up", [](const char*) { return std::optional<std::string>("a b"); },
        system);
    EXPECT_EQ(direct.proxy, "");
    EXPECT_EQ(direct.problem, proxy_problem::none);
}

}  // namespace
