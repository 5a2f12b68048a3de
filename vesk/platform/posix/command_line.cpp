#include "vesk/platform/command_line.hpp"

namespace vesk::platform {

std::vector<std::string> command_line(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vesk::platform
