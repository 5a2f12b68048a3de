#include "vesk/platform/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vesk/platform/detail/interrupt_record.hpp"
#include "vesk/platform/sleep.hpp"

namespace vesk::platform {

namespace {

constexpr int caught_signals[] = {SIGINT, SIGTERM};

// Lock-free atomics are what a signal handler may touch besides sig_atomic_t.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe: the handler writes a byte, so that a wait in poll wakes even when the signal
// came just before it started waiting.
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};
struct sigaction previous[std::size(caught_signals)];

extern "C" void on_interrupt(int signal_number) {
    static_cast<void>(detail::record_interrupt(signal_number));
}

}  // namespace

namespace detail {

bool record_interrupt(int signal_number) noexcept {
    const int saved_errno = errno;
    int none = 0;
    const bool first = caught.compare_exchange_strong(none, signal_number);
    const int fd = wake_write.load();
    if (fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved_errno;
    return first;
}

}  // namespace detail

interrupt_catcher::interrupt_catcher() {
    int fds[2];
    if (pipe(fds) == 0) {
        for (const int fd : fds) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, O_NONBLOCK);  // a full pipe must not block the handler
        }
        wake_read = fds[0];
        wake_write = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int s : caught_signals) {
        sigaddset(&action.sa_mask, s);
    }
    // The handler is taken back at its first call: a second interrupt ends the program at once.
    // No SA_RESTART: a blocking call returns with EINTR, and the loop around it looks again.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(caught_signals); ++i) {
        sigaction(caught_signals[i], nullptr, &previous[i]);
        // A background job started with interrupts ignored keeps them ignored.
        if (previous[i].sa_handler != SIG_IGN) {
            sigaction(caught_signals[i], &action, nullptr);
        }
    }
}

interrupt_catcher::~interrupt_catcher() {
    for (std::size_t i = 0; i < std::size(caught_signals); ++i) {
        sigaction(caught_signals[i], &previous[i], nullptr);
    }
    for (std::atomic<int>* const end : {&wake_write, &wake_read}) {
        const int fd = end->exchange(-1);
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool interrupt_requested() {
    return caught.load() != 0;
}

int interrupted_exit_code() {
    const int signal_number = caught.load();
    return 128 + (signal_number != 0 ? signal_number : SIGINT);
}

void end_as_interrupted() {
    const int recorded = caught.load();
    const int signal_number = recorded != 0 ? recorded : SIGINT;
    std::fflush(nullptr);
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    // Only a signal the process cannot be ended by comes back here.
    std::_Exit(128 + signal_number);
}

bool wait_unless_interrupted(std::uint64_t milliseconds) {
    if (interrupt_requested()) {
        return false;
    }
    const int fd = wake_read.load();
    if (fd < 0) {
        sleep_ms(milliseconds);
        return !interrupt_requested();
    }
    // poll takes an int of milliseconds; longer waits go on in steps.
    constexpr std::uint64_t longest_step = 1u << 30;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Rounded up: the wait lasts at least its time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return !interrupt_requested();
        }
        pollfd wake{fd, POLLIN, 0};
        const int ready = poll(&wake, 1,
                               static_cast<int>(std::min<std::uint64_t>(
                                   static_cast<std::uint64_t>(left), longest_step)));
        if (interrupt_requested()) {
            return false;
        }
        if (ready > 0) {
            // A byte without a caught signal comes from no one else; drop it and wait on.
            char byte = 0;
            [[maybe_unused]] const ssize_t read_count = read(fd, &byte, 1);
        }
    }
}

}  // namespace vesk::platform
