#pragma once
// The title text both platforms' title calls send, inside vesk/platform only.
#include <string>
#include <string_view>

namespace vesk::platform::detail {

// The title without control characters, C1 ones (U+0080-U+009F) included, and without bytes that
// are no UTF-8: they would end a terminal's title escape early or start another one, and a
// console that passes its title on to a terminal sends it as such an escape.
[[nodiscard]] std::string title_without_controls(std::string_view title);

}  // namespace vesk::platform::detail
