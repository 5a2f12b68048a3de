#include "vesk/platform/broken_pipe.hpp"

namespace vesk::platform {

void report_broken_pipes_as_write_errors() {}

}  // namespace vesk::platform
