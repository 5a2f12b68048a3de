#include "vesk/platform/command_line.hpp"

#include "vesk/platform/detail/utf16.hpp"

namespace vesk::platform {

std::vector<std::string> command_line(int argc, wchar_t** argv) {
    std::vector<std::string> result;
    result.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) {
        result.push_back(detail::to_utf8(argv[i]));
    }
    return result;
}

}  // namespace vesk::platform
