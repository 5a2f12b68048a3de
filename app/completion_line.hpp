#pragma once
// The line that tells a person at a terminal or console that the upload is complete: the file's
// size, and what this run sent and how long it took, or that the service held the file already.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reelpost {

// `size`: the file's bytes; `first_offset`: where this run's first upload attempt began, nothing
// when the service held the whole file before any was needed; `took`: from the first question
// to the service's final answer. The words of the line (line_printer::say), a figure and its unit
// kept in one.
[[nodiscard]] std::vector<std::string> completion_line(std::uint64_t size,
                                                       std::optional<std::uint64_t> first_offset,
                                                       std::chrono::milliseconds took);

// A byte count as people read it, in words: {"733 bytes"}, {"3.0 MiB", "(3145728 bytes)"}.
[[nodiscard]] std::vector<std::string> readable_size(std::uint64_t bytes);

// A duration as people read it: "0.4 s", "42 s", "4 min 05 s", "2 h 07 min".
[[nodiscard]] std::string readable_duration(std::chrono::milliseconds took);

}  // namespace reelpost
