#include "vesk/platform/path.hpp"

#include "vesk/text/dot_segments.hpp"

#include <unistd.h>

#include <cerrno>

namespace vesk::platform {

namespace {

std::string current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string full_path(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    std::string joined;
    if (path.front() != '/') {
        joined = current_directory();
        if (joined.empty()) {
            return {};
        }
        joined.push_back('/');
    }
    joined += path;

    // Purely lexical, like _fullpath: no symbolic link is followed, ".." above the root stays
    // at the root, and no trailing '/' is kept but the root's own.
    std::string result = remove_dot_segments(joined);
    if (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

std::string long_form(const std::string& path) {
    return path;
}

std::string full_system_name(const std::string& path) {
    return path;
}

bool change_directory(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

}  // namespace vesk::platform
