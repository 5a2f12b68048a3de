#include "vesk/platform/keep_awake.hpp"

namespace vesk::platform {

keep_awake::keep_awake() = default;

keep_awake::~keep_awake() = default;

}  // namespace vesk::platform
