// The user's proxy settings as WinHTTP reads them from the registry (under Wine: Wine's WinHTTP
// and registry), written by the test and put back afterwards. Every setting leaves 127.0.0.1
// and localhost direct, so that other tests running in the same prefix meanwhile keep reaching
// their servers.
#include "vesk/platform/system_proxy.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_directory.hpp"

namespace {

constexpr const wchar_t* connections_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* settings_value = L"DefaultConnectionSettings";

// The binary form of the Internet Options' settings: a version, a counter, the kind of
// connection, then the proxy and bypass texts, each after its length.
constexpr std::uint32_t settings_version = 0x46;
constexpr std::uint32_t direct = 1;
constexpr std::uint32_t named_proxy = 2;
constexpr std::uint32_t script = 4;

void put_dword(std::vector<BYTE>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

void put_text(std::vector<BYTE>& out, const std::string& text) {
    put_dword(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<BYTE> settings(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                           const std::string& script_url = "") {
    std::vector<BYTE> out;
    put_dword(out, settings_version);
    put_dword(out, 0);
    put_dword(out, flags);
    put_text(out, proxy);
    put_text(out, bypass);
    put_text(out, script_url);
    out.resize(out.size() + 32, 0);
    return out;
}

// Writes the settings for the life of the object and puts the old value (or none) back.
class written_settings {
  public:
    explicit written_settings(const std::vector<BYTE>& value) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, connections_key, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key_, settings_value, nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS) {
            saved_.emplace(size);
            RegQueryValueExW(key_, settings_value, nullptr, nullptr, saved_->data(), &size);
        }
        written_ = RegSetValueExW(key_, settings_value, 0, REG_BINARY, value.data(),
                                  static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
    }
    ~written_settings() {
        if (key_ == nullptr) {
            return;
        }
        if (saved_) {
            RegSetValueExW(key_, settings_value, 0, REG_BINARY, saved_->data(),
                           static_cast<DWORD>(saved_->size()));
        } else {
            RegDeleteValueW(key_, settings_value);
        }
        RegCloseKey(key_);
    }
    written_settings(const written_settings&) = delete;
    written_settings& operator=(const written_settings&) = delete;
    [[nodiscard]] bool written() const { return written_; }

  private:
    HKEY key_ = nullptr;
    std::optional<std::vector<BYTE>> saved_;
    bool written_ = false;
};

struct proxy_case {
    std::uint32_t flags;
    const char* proxy;
    const char* bypass;
    const char* url;
    std::optional<std::string> expected;
};

TEST(SystemProxyTest, TheUsersFixedProxyWithItsSchemesAndBypassList) {
    const std::vector<proxy_case> cases = {
        {named_proxy, "proxy.example:3128", "127.0.0.1;localhost", "https://svc.example/up",
         "proxy.example:3128"},
        {named_proxy, "http=a.example:1;https=b.example:2", "127.0.0.1;localhost",
         "https://svc.example/up", "b.example:2"},
        {named_proxy, "http=a.example:1;https=b.example:2", "127.0.0.1;localhost",
         "http://svc.example/up", "a.example:1"},
        // A proxy for other schemes only: https goes direct.
        {named_proxy, "http=a.example:1", "127.0.0.1;localhost", "https://svc.example/up",
         std::nullopt},
        {named_proxy, "p.example:8080", "127.0.0.1;localhost;*.corp.example",
         "https://up.corp.example/x", std::nullopt},
        {named_proxy, "p.example:8080", "127.0.0.1;localhost;*.corp.example",
         "https://corp.example.org/x", "p.example:8080"},
        {named_proxy, "p.example:8080", "127.0.0.1 localhost <local>", "https://intranet:8443/x",
         std::nullopt},
        {named_proxy, "p.example:8080", "127.0.0.1;localhost;<LOCAL>", "https://svc.example/x",
         "p.example:8080"},
        {named_proxy, "p.example:8080", "127.0.0.1;localhost;https://svc.example:444",
         "https://svc.example:444/x", std::nullopt},
        {named_proxy, "p.example:8080", "127.0.0.1;localhost;https://svc.example:444",
         "https://svc.example/x", "p.example:8080"},
        // A proxy text kept while the user chose a direct connection.
        {direct, "p.example:8080", "127.0.0.1;localhost", "https://svc.example/x", std::nullopt},
    };
    for (const auto& c : cases) {
        const written_settings written(settings(c.flags, c.proxy, c.bypass));
        ASSERT_TRUE(written.written());
        EXPECT_EQ(vesk::platform::system_proxy(c.url), c.expected)
            << c.proxy << " bypassing " << c.bypass << " for " << c.url;
    }
}

// The script sends every host but the test's own loopback ones and one name through a proxy.
constexpr const char* proxy_script = R"(function FindProxyForURL(url, host) {
  if (host == "127.0.0.1" || host == "localhost" || host == "direct.example") return "DIRECT";
  if (url.substring(0, 6) == "https:") return "PROXY script.example:3128; DIRECT";
  return "DIRECT";
}
)";

// Long enough for Wine to fetch and run a script on a machine busy with other tests.
constexpr std::chrono::seconds slow_machine_deadline{60};

TEST(SystemProxyTest, TheAutomaticConfigurationScriptAnswersBeforeTheFixedProxy) {
    const vesk::testing::temp_directory folder;
    {
        std::ofstream out(folder.path() / "proxy.pac", std::ios::binary);
        out << proxy_script;
    }
    vesk::testing::child_process server;
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    const std::string line =
        server.start({VESK_TEST_PYTHON, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                      "--directory", vesk::testing::host_path(folder.path())});
    const std::size_t at = line.find(" port ");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string script_url =
        "http://127.0.0.1:" + std::to_string(std::stoul(line.substr(at + 6))) + "/proxy.pac";
    const std::string fixed = "fixed.example:8080";
    const std::string bypass = "127.0.0.1;localhost";
    {
        const written_settings written(settings(named_proxy | script, fixed, bypass, script_url));
        ASSERT_TRUE(written.written());
        // What answers first is under test, not how fast: a loaded machine may run the script
        // slower than the program's deadline.
        EXPECT_EQ(vesk::platform::system_proxy("https://svc.example/up", slow_machine_deadline),
                  "script.example:3128");
        EXPECT_EQ(vesk::platform::system_proxy("https://direct.example/up", slow_machine_deadline),
                  std::nullopt);
    }
    // A script that cannot be had leaves the fixed proxy.
    const vesk::testing::refusing_port dead;
    const written_settings written(
        settings(named_proxy | script, fixed, bypass,
                 "http://127.0.0.1:" + std::to_string(dead.port()) + "/proxy.pac"));
    ASSERT_TRUE(written.written());
    EXPECT_EQ(vesk::platform::system_proxy("https://svc.example/up"), fixed);
}

// A script server that takes every connection and never answers, printing its port.
constexpr const char* silent_server =
    "import socket\n"
    "s = socket.socket()\n"
    "s.bind(('127.0.0.1', 0))\n"
    "s.listen(16)\n"
    "print(s.getsockname()[1], flush=True)\n"
    "held = []\n"
    "while True:\n"
    "    held.append(s.accept())\n";

constexpr const char* endless_script = "function FindProxyForURL(url, host) { for (;;) {} }\n";

// http.server on `port` (0: any) serving `folder`; its port.
std::uint16_t serve(vesk::testing::child_process& server, const std::filesystem::path& folder,
                    std::uint16_t port = 0) {
    const std::string line =
        server.start({VESK_TEST_PYTHON, "-u", "-m", "http.server", std::to_string(port), "--bind",
                      "127.0.0.1", "--directory", vesk::testing::host_path(folder)});
    const std::size_t at = line.find(" port ");
    return at == std::string::npos ? 0
                                   : static_cast<std::uint16_t>(std::stoul(line.substr(at + 6)));
}

using test_clock = std::chrono::steady_clock;
constexpr std::chrono::seconds test_deadline{1};
const std::string fixed_proxy = "fixed.example:8080";
const std::string loopback_bypass = "127.0.0.1;localhost";

// A script that never comes, or never ends, holds the caller for the deadline as a whole, and a
// worker still at it is not waited for again. (Wine's WinHTTP answers nothing else while a
// script runs on: the next case runs in a process of its own.)
TEST(SystemProxyTest, TheScriptIsWaitedForAsAWholeThenTheFixedProxyAnswers) {
    using clock = test_clock;
    constexpr auto deadline = test_deadline;
    const std::string& fixed = fixed_proxy;
    const std::string& bypass = loopback_bypass;
    const vesk::testing::temp_directory folder;
    std::ofstream(folder.path() / "endless.pac", std::ios::binary) << endless_script;
    vesk::testing::child_process silent;
    const std::string silent_port = silent.start({VESK_TEST_PYTHON, "-c", silent_server});
    ASSERT_FALSE(silent_port.empty());
    vesk::testing::child_process server;
    const std::uint16_t server_port = serve(server, folder.path());
    ASSERT_NE(server_port, 0);
    for (const std::string& script_url :
         {"http://127.0.0.1:" + silent_port + "/proxy.pac",
          "http://127.0.0.1:" + std::to_string(server_port) + "/endless.pac"}) {
        const written_settings written(settings(named_proxy | script, fixed, bypass, script_url));
        ASSERT_TRUE(written.written());
        const auto start = clock::now();
        EXPECT_EQ(vesk::platform::system_proxy("https://svc.example/up", deadline), fixed)
            << script_url;
        // The deadline and a little; WinHTTP's own limits would be ten seconds a step.
        EXPECT_LT(clock::now() - start, 4 * deadline) << script_url;
        const auto again = clock::now();
        EXPECT_EQ(vesk::platform::system_proxy("https://svc.example/up", deadline), fixed)
            << script_url;
        EXPECT_LT(clock::now() - again, deadline) << script_url;
    }
}

// A script that failed (here: one that throws until a moment has passed, as one that needs a
// VPN not up yet fails) is asked again on a later call. Wine's WinHTTP keeps the script's
// download for the process, a failed one too, so it is the script's run that fails here.
TEST(SystemProxyTest, AScriptThatFailedIsAskedAgain) {
    using namespace std::chrono;
    // The script fails for its first 20 seconds: on a busy machine Wine's first fetch and run of
    // it has been seen to take 10.
    const auto ready = system_clock::now() + seconds(20);
    const long long ready_ms = duration_cast<milliseconds>(ready.time_since_epoch()).count();
    const vesk::testing::temp_directory folder;
    std::ofstream(folder.path() / "proxy.pac", std::ios::binary)
        << "function FindProxyForURL(url, host) {\n"
           "  if (new Date().getTime() < "
        << ready_ms
        << ") throw new Error(\"not yet\");\n"
           "  return \"PROXY script.example:3128\";\n"
           "}\n";
    vesk::testing::child_process server;
    const std::uint16_t port = serve(server, folder.path());
    ASSERT_NE(port, 0);
    const written_settings written(
        settings(named_proxy | script, fixed_proxy, loopback_bypass,
                 "http://127.0.0.1:" + std::to_string(port) + "/proxy.pac"));
    ASSERT_TRUE(written.written());
    EXPECT_EQ(vesk::platform::system_proxy("https://again.example/up", slow_machine_deadline),
              fixed_proxy);
    std::this_thread::sleep_until(ready + milliseconds(200));
    EXPECT_EQ(vesk::platform::system_proxy("https://again.example/up", slow_machine_deadline),
              "script.example:3128");
}

TEST(SystemProxyTest, NoSettingsIsADirectConnection) {
    const written_settings written(settings(direct, "", ""));
    ASSERT_TRUE(written.written());
    EXPECT_EQ(vesk::platform::system_proxy("https://svc.example/up"), std::nullopt);
}

}  // namespace
