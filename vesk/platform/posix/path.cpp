#include "vesk/platform/path.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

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
    // at the root.
    std::vector<std::string_view> kept;
    const std::string_view text = joined;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t slash = text.find('/', pos);
        const std::size_t stop = slash == std::string_view::npos ? text.size() : slash;
        const std::string_view segment = text.substr(pos, stop - pos);
        pos = stop + 1;
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(segment);
    }
    if (kept.empty()) {
        return "/";
    }
    std::string result;
    result.reserve(joined.size());
    for (const std::string_view segment : kept) {
        result.push_back('/');
        result.append(segment);
    }
    return result;
}

bool change_directory(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

}  // namespace vesk::platform
