#include "vesk/platform/detail/open_mode.hpp"

#include <cstring>

namespace vesk::platform::detail {

std::optional<open_mode> parse_open_mode(const char* mode) {
    if (mode == nullptr) {
        return std::nullopt;
    }
    open_mode parsed;
    switch (mode[0]) {
        case 'r':
            parsed.base = open_mode::kind::read;
            break;
        case 'w':
            parsed.base = open_mode::kind::write;
            break;
        case 'a':
            parsed.base = open_mode::kind::append;
            break;
        default:
            return std::nullopt;
    }
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        bool* flag = nullptr;
        switch (*p) {
            case '+':
                flag = &parsed.update;
                break;
            case 'b':
                flag = &parsed.binary;
                break;
            case 'e':
                flag = &parsed.close_on_exec;
                break;
            case 'x':
                if (parsed.base != open_mode::kind::write) {
                    return std::nullopt;
                }
                flag = &parsed.exclusive;
                break;
            default:
                return std::nullopt;
        }
        if (*flag) {
            return std::nullopt;
        }
        *flag = true;
    }
    return parsed;
}

const char* stream_access(const open_mode& mode) {
    switch (mode.base) {
        case open_mode::kind::read:
            return mode.update ? "r+" : "r";
        case open_mode::kind::write:
            return mode.update ? "w+" : "w";
        case open_mode::kind::append:
            return mode.update ? "a+" : "a";
    }
    return "r";
}

bool is_read_mode(const char* mode) {
    return mode != nullptr && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0);
}

}  // namespace vesk::platform::detail
