#include "vesk/platform/path.hpp"

#include <direct.h>

#include <cstdlib>
#include <memory>

namespace vesk::platform {

namespace {

struct c_free {
    void operator()(char* p) const noexcept { std::free(p); }
};

}  // namespace

std::string full_path(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // With no buffer, _fullpath allocates one of the length needed.
    const std::unique_ptr<char, c_free> absolute(_fullpath(nullptr, path.c_str(), 0));
    if (!absolute) {
        return {};
    }
    return std::string(absolute.get());
}

bool change_directory(const std::string& path) {
    return _chdir(path.c_str()) == 0;
}

}  // namespace vesk::platform
