#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes; and small file helpers for the tests that use one.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace reelpost::testing {

class temp_directory {
  public:
    temp_directory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "reelpost-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    ~temp_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_directory(const temp_directory&) = delete;
    temp_directory& operator=(const temp_directory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

    // Writes the bytes to `name` with the given permission bits and returns its path.
    std::string write(const std::string& name, const std::string& bytes, mode_t mode = 0600) const {
        const std::string target = file(name);
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ::chmod(target.c_str(), mode);
        return target;
    }

  private:
    std::filesystem::path path_;
};

// Enters a directory for the life of the object and goes back afterwards.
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
