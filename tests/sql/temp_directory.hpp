#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. Each test gets its own database files.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vesk::sql::testing {

class temp_directory {
  public:
    temp_directory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-sql-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    temp_directory(const temp_directory&) = delete;
    temp_directory& operator=(const temp_directory&) = delete;
    ~temp_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace vesk::sql::testing
