#include "vesk/platform/command_line.hpp"

#include <windows.h>

#include "vesk/platform/win32/utf16.hpp"

// The C library's own splitting of the wide command line, the one that gives main its argv; not
// in the public headers. Wildcards stay as typed (0), as they do for argv.
struct _startupinfo;
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expand_wildcards, _startupinfo* startup);

namespace vesk::platform {

std::vector<std::string> command_line(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = nullptr;
    wchar_t** environment = nullptr;
    int new_mode = 0;
    if (__wgetmainargs(&count, &arguments, &environment, 0,
                       reinterpret_cast<_startupinfo*>(&new_mode)) < 0 ||
        arguments == nullptr) {
        // No wide arguments to be had: the ANSI ones are better than none.
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        result.push_back(win32::to_utf8(arguments[i]));
    }
    return result;
}

}  // namespace vesk::platform
