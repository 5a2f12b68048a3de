#include "vesk/platform/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "vesk/platform/detail/interrupted_read.hpp"

#include "vesk/platform/detail/saved_title.hpp"

namespace vesk::platform {

namespace {

// What the program's exit code says of an interrupted console program.
constexpr DWORD control_c_exit = 0xC000013AUL;
// Windows ends a process some seconds (5 s by default) after its window was closed, or the user
// logged off or the system began to shut down, however its handler answers; until then the
// handler holds back, so that the program can end on its own.
constexpr DWORD close_grace_ms = 4500;

std::atomic<bool> caught{false};
// Set by the handler, which runs on a thread of its own, to wake the main thread's waits. Made
// with the first catcher and kept: a handler still running may set it after the catcher went.
std::atomic<HANDLE> wake{nullptr};
// The thread whose console read an interrupt ends (detail::set_interrupted_read).
std::atomic<HANDLE> reading_thread{nullptr};

void end_the_read() {
    if (const HANDLE thread = reading_thread.load()) {
        CancelSynchronousIo(thread);
    }
}

BOOL WINAPI on_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // A second interrupt ends the process at once, as the default handler would, with the
            // interrupted code (which Wine's default handler does not give) and the user's title
            // put back first. Ended from here, whatever the main thread holds.
            if (caught.exchange(true)) {
                detail::put_saved_title_back();
                TerminateProcess(GetCurrentProcess(), control_c_exit);
                return TRUE;
            }
            if (const HANDLE event_handle = wake.load()) {
                SetEvent(event_handle);
            }
            end_the_read();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            caught = true;
            if (const HANDLE event_handle = wake.load()) {
                SetEvent(event_handle);
            }
            // The system ends the process some seconds from now, whatever the main thread is
            // doing: the title goes back at once, and no redraw sets another after it.
            detail::put_saved_title_back();
            // Returning would end the process at once; the main thread ends it sooner.
            Sleep(close_grace_ms);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void detail::set_interrupted_read(void* thread) noexcept {
    reading_thread = static_cast<HANDLE>(thread);
}

interrupt_catcher::interrupt_catcher() {
    if (wake.load() == nullptr) {
        wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(on_control, TRUE);
}

interrupt_catcher::~interrupt_catcher() {
    SetConsoleCtrlHandler(on_control, FALSE);
}

bool interrupt_requested() {
    return caught.load();
}

int interrupted_exit_code() {
    return static_cast<int>(control_c_exit);
}

void end_as_interrupted() {
    std::exit(static_cast<int>(control_c_exit));
}

bool wait_unless_interrupted(std::uint64_t milliseconds) {
    // WaitForSingleObject takes a DWORD, and its largest value means "forever".
    constexpr std::uint64_t longest_step = 0x7FFFFFFF;
    while (!interrupt_requested()) {
        if (milliseconds == 0) {
            return true;
        }
        const std::uint64_t step = milliseconds < longest_step ? milliseconds : longest_step;
        const HANDLE event_handle = wake.load();
        if (event_handle != nullptr) {
            WaitForSingleObject(event_handle, static_cast<DWORD>(step));
        } else {
            Sleep(static_cast<DWORD>(step));
        }
        milliseconds -= step;
    }
    return false;
}

}  // namespace vesk::platform
