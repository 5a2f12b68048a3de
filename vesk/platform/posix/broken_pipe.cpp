#include "vesk/platform/broken_pipe.hpp"

#include <signal.h>

namespace vesk::platform {

void report_broken_pipes_as_write_errors() {
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace vesk::platform
