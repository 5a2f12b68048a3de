#include "vesk/platform/file.hpp"

namespace vesk::platform {

void file_closer::operator()(std::FILE* f) const noexcept {
    if (f != nullptr) {
        std::fclose(f);
    }
}

}  // namespace vesk::platform
