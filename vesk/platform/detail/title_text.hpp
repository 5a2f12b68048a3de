#pragma once
// The title text both platforms' title calls send, inside vesk/platform only.
#include <string>
#include <string_view>

namespace vesk::platform::detail {

// The title without control characters: they would end a terminal's title escape early, and
// a console that passes its title on to a terminal sends it as such an escape.
[[nodiscard]] std::string title_without_controls(std::string_view title);

}  // namespace vesk::platform::detail
