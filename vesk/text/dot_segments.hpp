#pragma once
// remove_dot_segments: the URL path normalisation of "." and ".." segments. Empty segments
// (from "//") vanish; ".." above the root of an absolute path is dropped, while a relative path
// keeps its leading ".." segments. A trailing '/' survives where the input implies a directory.
#include <string>
#include <string_view>

#include "vesk/export.hpp"

namespace vesk {

// The path with its "." and ".." segments resolved and its empty segments removed.
[[nodiscard]] VESK_API std::string remove_dot_segments(std::string_view path);

}  // namespace vesk
