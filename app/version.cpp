#include "app/version.hpp"

namespace reelpost {

std::string_view program_version() {
    return REELPOST_VERSION;
}

}  // namespace reelpost
