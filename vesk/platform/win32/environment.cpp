#include "vesk/platform/environment.hpp"

#include <windows.h>

#include "vesk/platform/detail/utf16.hpp"

namespace vesk::platform {

std::optional<std::string> environment_variable(const std::string& name) {
    const std::optional<std::wstring> wide_name = detail::to_utf16(name);
    if (!wide_name) {
        return std::nullopt;
    }
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            // An empty value also answers 0, but leaves no error.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return detail::to_utf8(value);
        }
        // Too small: `length` is the size needed, its terminator included.
        value.resize(length);
    }
}

}  // namespace vesk::platform
