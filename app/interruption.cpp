#include "app/interruption.hpp"

#include "vesk/platform/interrupt.hpp"

namespace reelpost {

void stop_if_interrupted() {
    if (vesk::platform::interrupt_requested()) {
        throw run_interrupted{};
    }
}

void sleep_unless_interrupted(std::uint64_t milliseconds) {
    if (!vesk::platform::wait_unless_interrupted(milliseconds)) {
        throw run_interrupted{};
    }
}

std::string interrupted_message(std::optional<std::int64_t> continuation_id) {
    if (!continuation_id) {
        return "\nInterrupted. The upload was not registered.\n";
    }
    return "\nInterrupted. Resume the upload with: reelpost --continue " +
           std::to_string(*continuation_id) + "\n";
}

}  // namespace reelpost

namespace reelpost {

std::vector<std::string> interrupted_words(std::optional<std::int64_t> continuation_id) {
    if (!continuation_id) {
        return {"Interrupted.", "The", "upload", "was", "not", "registered."};
    }
    return {"Interrupted.", "Resume", "the",
            "upload",       "with:",  "reelpost --continue " + std::to_string(*continuation_id)};
}

}  // namespace reelpost
