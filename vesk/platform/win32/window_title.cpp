#include "vesk/platform/window_title.hpp"

#include <windows.h>

#include <mutex>
#include <vector>

#include "vesk/platform/detail/saved_title.hpp"

namespace vesk::platform {

namespace {

// GetConsoleTitleW's buffer is limited to 64 KiB.
constexpr DWORD longest_title = 32768;

// The title saved by the keeper that lives, for the interrupt handler's thread too; every title
// set is set under the lock.
std::mutex saved_lock;
bool title_saved = false;
std::wstring saved_title;
bool held_back = false;

}  // namespace

void detail::put_saved_title_back() noexcept {
    const std::lock_guard<std::mutex> hold(saved_lock);
    held_back = true;
    if (title_saved) {
        SetConsoleTitleW(saved_title.c_str());
    }
}

void detail::set_title_unless_held_back(const std::wstring& title) noexcept {
    const std::lock_guard<std::mutex> hold(saved_lock);
    if (!held_back) {
        SetConsoleTitleW(title.c_str());
    }
}

std::string window_title_keeper::save() {
    std::vector<wchar_t> buffer(longest_title);
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetConsoleTitleW(buffer.data(), longest_title);
    // 0 is also the length of an empty title; only an error code tells a failure (no console).
    saved_ = length > 0 || GetLastError() == ERROR_SUCCESS;
    title_.assign(buffer.data(), length < longest_title ? length : longest_title - 1);
    const std::lock_guard<std::mutex> hold(saved_lock);
    title_saved = saved_;
    saved_title = title_;
    return {};
}

std::string window_title_keeper::restore() {
    if (saved_) {
        const std::lock_guard<std::mutex> hold(saved_lock);
        SetConsoleTitleW(title_.c_str());
        title_saved = false;
        saved_ = false;
    }
    return {};
}

}  // namespace vesk::platform
