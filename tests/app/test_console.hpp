#pragma once
// Consoles for the tests: a line_printer over a string that counts the writes and flushes that
// reach it, optionally posing as a terminal whose title escape is shown as "<title:...>", and
// optionally pacing its redraws by a clock the test moves.
#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "app/line_printer.hpp"

namespace reelpost::testing {

class counting_buffer : public std::stringbuf {
  public:
    int writes = 0;
    int flushes = 0;

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        ++writes;
        return std::stringbuf::xsputn(s, n);
    }
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

class test_console {
  public:
    // A terminal `columns` wide (0: none) fits its lines; its blanking shows as "<blank>".
    explicit test_console(bool terminal = false, line_printer::pace_clock pace = nullptr,
                          unsigned columns = 0)
        : stream_(&buffer_),
          printer_(
              stream_,
              [terminal](unsigned known) -> std::optional<unsigned> {
                  if (!terminal) {
                      return std::nullopt;
                  }
                  return known;
              },
              [terminal](std::string_view title) {
                  return terminal ? "<title:" + std::string(title) + ">" : std::string();
              },
              std::move(pace),
              columns == 0 ? std::nullopt
                           : std::optional<line_printer::screen>(line_printer::screen{
                                 [columns] { return columns; },
                                 [](unsigned, unsigned) { return std::string("<blank>"); }})) {}

    line_printer& printer() { return printer_; }
    [[nodiscard]] std::string text() const { return buffer_.str(); }
    [[nodiscard]] int writes() const { return buffer_.writes; }
    [[nodiscard]] int flushes() const { return buffer_.flushes; }
    void clear() {
        buffer_.str({});
        buffer_.writes = 0;
        buffer_.flushes = 0;
    }

  private:
    counting_buffer buffer_;
    std::ostream stream_;
    line_printer printer_;
};

// A clock the test moves by hand.
struct manual_clock {
    std::int64_t now = 1'000'000;
    [[nodiscard]] auto function() {
        return [this] { return now; };
    }
};

// A monotonic clock the test moves by hand, for pacing.
struct manual_steady_clock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    [[nodiscard]] line_printer::pace_clock function() {
        return [this] { return now; };
    }
};

}  // namespace reelpost::testing
