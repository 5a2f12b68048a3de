#pragma once
// Enters a directory for the life of the object and goes back afterwards, for the tests of the
// program's own change of working directory.
#include <filesystem>
#include <system_error>

namespace reelpost::testing {

class working_directory {
  public:
    explicit working_directory(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~working_directory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace reelpost::testing
