#pragma once
// The fuzz input held in a heap block of exactly its size, so that AddressSanitizer reports a
// read of even one byte past its end, and a check that stops the run when a promise is broken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

class exact_input {
  public:
    exact_input(const std::uint8_t* data, std::size_t size)
        : bytes_(std::make_unique<char[]>(size)), size_(size) {
        if (size != 0) {
            std::memcpy(bytes_.get(), data, size);
        }
    }

    [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }
    [[nodiscard]] std::string text() const { return std::string(view()); }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// The text before the first line feed and the text after it (empty when there is none).
[[nodiscard]] inline std::pair<std::string_view, std::string_view> split_line(
    std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, lf), text.substr(lf + 1)};
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition)                             \
    do {                                                  \
        if (!(condition)) {                               \
            ::fuzz::fail(#condition, __FILE__, __LINE__); \
        }                                                 \
    } while (false)
