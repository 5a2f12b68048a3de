// The roots a program trusts besides the built-in table: none. Alone in its file, so that a
// program linking its own definition (a test build's) never pulls this one in.
#include "vesk/http/detail/trust_store.hpp"

namespace vesk::http::detail {

std::span<const trust_entry> added_trust_anchors() {
    return {};
}

}  // namespace vesk::http::detail
