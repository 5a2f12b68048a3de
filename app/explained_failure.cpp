#include "app/explained_failure.hpp"

#include <utility>

namespace reelpost {

explained_failure::explained_failure(const std::string& message, std::string reason,
                                     std::string advice)
    : std::runtime_error(message), reason_(std::move(reason)), advice_(std::move(advice)) {}

}  // namespace reelpost
