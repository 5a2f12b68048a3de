#pragma once
// A failure whose report a person at a terminal or console gets more of than a file or pipe
// does: what() is the fixed message every output gets; `reason` (the system's text, or what
// differs) follows it on its line, and `advice` (what to check) is a line of its own after the
// report, on a terminal only.
#include <stdexcept>
#include <string>

namespace reelpost {

class explained_failure : public std::runtime_error {
  public:
    explained_failure(const std::string& message, std::string reason, std::string advice = {});

    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] const std::string& advice() const { return advice_; }

  private:
    std::string reason_;
    std::string advice_;
};

}  // namespace reelpost
