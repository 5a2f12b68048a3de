#include "tests/support/child_process.hpp"

#if defined(_WIN32)
// winsock2.h before windows.h, which would bring the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vesk::testing {

namespace {

// A server writes its first line within a second; this bounds one that hangs instead.
constexpr auto first_line_limit = std::chrono::seconds(30);

#if defined(_WIN32)
using socket_type = SOCKET;

// Winsock works only between WSAStartup and WSACleanup; the tests need it all along.
void start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("WSAStartup failed");
    }
}

void close_socket(socket_type s) {
    ::closesocket(s);
}

// Wine's own path conversions; absent on Windows itself, where no host runs the servers.
template <typename Function>
Function wine_function(const char* name) {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto* function = kernel ? ::GetProcAddress(kernel, name) : nullptr;
    if (function == nullptr) {
        throw std::runtime_error(std::string("the test servers run on a Wine host; no ") + name);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

std::wstring widen(const std::string& text) {
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(
                          CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          static_cast<int>(wide.size()));
    return wide;
}

// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before a
// quote doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Whether `s` has something to read (or has been closed) within `timeout`.
bool readable(socket_type s, std::chrono::milliseconds timeout) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{static_cast<long>(timeout.count() / 1000),
                  static_cast<long>(timeout.count() % 1000 * 1000)};
    return ::select(0, &set, nullptr, nullptr, &limit) == 1;
}
#else
using socket_type = int;
void start_winsock() {}
void close_socket(socket_type s) {
    ::close(s);
}
#endif

socket_type loopback_socket(std::uint16_t port, sockaddr_in& address) {
    start_winsock();
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

}  // namespace

bool accepts_connections(std::uint16_t port) {
    sockaddr_in address;
    const socket_type s = loopback_socket(port, address);
#if defined(_WIN32)
    if (s == INVALID_SOCKET) {
        return false;
    }
#else
    if (s < 0) {
        return false;
    }
#endif
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close_socket(s);
    return ok;
}

refusing_port::refusing_port() {
    sockaddr_in address;
    const socket_type s = loopback_socket(0, address);
    socket_ = static_cast<std::uintptr_t>(s);
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close_socket(s);
        throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
}

refusing_port::~refusing_port() {
    close_socket(static_cast<socket_type>(socket_));
}

unanswered_port::unanswered_port() {
    sockaddr_in address;
    const socket_type listener = loopback_socket(0, address);
    listener_ = static_cast<std::uintptr_t>(listener);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 0) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close_socket(listener);
        throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
    const socket_type filler = loopback_socket(port_, address);
    filler_ = static_cast<std::uintptr_t>(filler);
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close_socket(filler);
        close_socket(listener);
        throw std::runtime_error("cannot fill the loopback port's queue");
    }
}

unanswered_port::~unanswered_port() {
    close_socket(static_cast<socket_type>(filler_));
    close_socket(static_cast<socket_type>(listener_));
}

#if defined(_WIN32)

std::string host_path(const std::filesystem::path& path) {
    using convert = char*(__cdecl*)(const wchar_t*);
    const auto unix_name = wine_function<convert>("wine_get_unix_file_name");
    char* converted = unix_name(std::filesystem::absolute(path).wstring().c_str());
    if (converted == nullptr) {
        throw std::runtime_error("no host path for " + path.string());
    }
    std::string host(converted);
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return host;
}

std::filesystem::path local_path(const std::string& host) {
    using convert = wchar_t*(__cdecl*)(const char*);
    const auto dos_name = wine_function<convert>("wine_get_dos_file_name");
    wchar_t* converted = dos_name(host.c_str());
    if (converted == nullptr) {
        throw std::runtime_error("no local path for " + host);
    }
    std::filesystem::path local(converted);
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return local;
}

std::string child_process::start(const std::vector<std::string>& argv) {
    stop();
    // The helper connects back to a port of ours; a program of the host cannot inherit a pipe
    // from a Wine process.
    sockaddr_in address;
    const SOCKET listener = loopback_socket(0, address);
    int length = sizeof address;
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listener, 1) != 0) {
        ::closesocket(listener);
        return {};
    }
    std::wstring command = quoted(widen(VESK_TEST_HOST_PYTHON)) + L" " +
                           quoted(widen(VESK_TEST_HOST_PROCESS)) + L" " +
                           quoted(std::to_wstring(ntohs(address.sin_port)));
    for (const std::string& argument : argv) {
        command += L" " + quoted(widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &process) != 0;
    // A host program comes with no Windows handles to close; a Windows one would.
    if (process.hProcess != nullptr) {
        ::CloseHandle(process.hProcess);
    }
    if (process.hThread != nullptr) {
        ::CloseHandle(process.hThread);
    }
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(first_line_limit);
    if (!started || !readable(listener, limit)) {
        ::closesocket(listener);
        return {};
    }
    const SOCKET control = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    if (control == INVALID_SOCKET) {
        return {};
    }
    control_ = static_cast<std::uintptr_t>(control);
    std::string line;
    char c = 0;
    while (readable(control, limit) && ::recv(control, &c, 1, 0) == 1) {
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    stop();
    return {};
}

bool child_process::running() {
    const auto control = static_cast<SOCKET>(control_);
    if (control == INVALID_SOCKET) {
        return false;
    }
    // The helper sends nothing after the first line and closes when the program has ended.
    char c = 0;
    if (readable(control, std::chrono::milliseconds(0)) && ::recv(control, &c, 1, MSG_PEEK) <= 0) {
        stop();
        return false;
    }
    return true;
}

void child_process::stop() {
    const auto control = static_cast<SOCKET>(control_);
    if (control == INVALID_SOCKET) {
        return;
    }
    // Our end closing tells the helper to end the program; its end closing says it has.
    ::shutdown(control, SD_SEND);
    char buffer[256];
    while (readable(control, std::chrono::seconds(20)) &&
           ::recv(control, buffer, sizeof buffer, 0) > 0) {
    }
    ::closesocket(control);
    control_ = static_cast<std::uintptr_t>(INVALID_SOCKET);
}

#else

std::string host_path(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path local_path(const std::string& host) {
    return host;
}

std::string child_process::start(const std::vector<std::string>& argv) {
    stop();
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0) {
        return {};
    }
    if (::pipe(from_child) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return {};
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // No server outlives the test binary, even when the binary died before this line.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(to_child[0], STDIN_FILENO);
        ::dup2(from_child[1], STDOUT_FILENO);
        ::close(to_child[0]);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::close(from_child[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_fd_ = to_child[1];
    stdout_fd_ = from_child[0];
    if (pid_ < 0) {
        stop();
        return {};
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + first_line_limit;
    char c = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{stdout_fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) != 1 ||
            ::read(stdout_fd_, &c, 1) != 1) {
            stop();
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

bool child_process::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void child_process::stop() {
    // Closing its standard input first ends the Python test server by itself, whatever thread
    // a signal would reach.
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_);
        stdin_fd_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
        stdout_fd_ = -1;
    }
}

#endif

}  // namespace vesk::testing
