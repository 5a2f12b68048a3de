#pragma once
// The process environment as UTF-8 text.
#include <optional>
#include <string>

#include "vesk/export.hpp"

namespace vesk::platform {

// The value of the environment variable `name`, std::nullopt when it is not set. Windows reads
// the wide environment: getenv answers in the ANSI code page, which turns whatever lies outside
// it into '?'.
[[nodiscard]] VESK_API std::optional<std::string> environment_variable(const std::string& name);

}  // namespace vesk::platform
