#include "vesk/platform/file_mode.hpp"

#include <sys/stat.h>

namespace vesk::platform {

bool readable_by_others(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    return (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0;
}

}  // namespace vesk::platform
