#include "vesk/platform/command_line.hpp"

#include <windows.h>

#include "vesk/platform/win32/utf16.hpp"

// The C library's own splitting of the wide command line, the one that gives main its argv; not
// in the public headers. Wildcards stay as typed (0), as they do for argv.
struct _startupinfo;
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expand_wildcards, _startupinfo* startup);

namespace vesk::platform {

namespace {

std::wstring module_file_name() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A name that fills the buffer may have been cut.
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        if (name.size() >= 32768) {
            return {};
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace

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
    const std::wstring program = module_file_name();
    if (!program.empty()) {
        if (result.empty()) {
            result.emplace_back();
        }
        result[0] = win32::to_utf8(program);
    }
    return result;
}

}  // namespace vesk::platform
