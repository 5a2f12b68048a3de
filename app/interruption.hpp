#pragma once
// The user's interrupt as the front end answers it. While the file is measured, registered and
// sent, an interrupt the platform caught ends the work at the next hook: the fingerprint's loop,
// the session's cancel check or a retry wait throws run_interrupted, and run_program alone catches
// it, says which continuation ID resumes the upload, and exits as an interrupted program does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reelpost {

// No std::exception: a handler for failures must not take an interrupt for one.
struct run_interrupted {};

// Throws run_interrupted when an interrupt was caught.
void stop_if_interrupted();

// The retry waits' sleeper: waits, and throws run_interrupted as soon as an interrupt is caught.
void sleep_unless_interrupted(std::uint64_t milliseconds);

// What the program prints when an interrupt ended it, from the line where the cursor is: the
// continuation ID that resumes the upload, or that none was registered yet.
[[nodiscard]] std::string interrupted_message(std::optional<std::int64_t> continuation_id);

// The same line as words for a terminal or console (line_printer::say), the command that resumes
// the upload one word, so that a narrow window breaks the line before it rather than inside it.
[[nodiscard]] std::vector<std::string> interrupted_words(
    std::optional<std::int64_t> continuation_id);

}  // namespace reelpost
