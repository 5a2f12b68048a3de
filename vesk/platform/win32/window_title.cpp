#include "vesk/platform/window_title.hpp"

#include <windows.h>

#include <vector>

namespace vesk::platform {

namespace {

// GetConsoleTitleW's buffer is limited to 64 KiB.
constexpr DWORD longest_title = 32768;

}  // namespace

std::string window_title_keeper::save() {
    std::vector<wchar_t> buffer(longest_title);
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetConsoleTitleW(buffer.data(), longest_title);
    // 0 is also the length of an empty title; only an error code tells a failure (no console).
    saved_ = length > 0 || GetLastError() == ERROR_SUCCESS;
    title_.assign(buffer.data(), length < longest_title ? length : longest_title - 1);
    return {};
}

std::string window_title_keeper::restore() {
    if (saved_) {
        SetConsoleTitleW(title_.c_str());
        saved_ = false;
    }
    return {};
}

}  // namespace vesk::platform
