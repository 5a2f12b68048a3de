#pragma once
// Whether a domain is a public suffix ("co.uk", "github.io"): a name under which unrelated
// parties register their own sites, so no cookie may cover it. Only suffixes on the built-in list
// count; an unknown top-level name is not treated as a suffix by default.
#include <string_view>

namespace vesk::http::detail {

// The domain without a leading "."; letter case does not matter.
[[nodiscard]] bool is_public_suffix(std::string_view domain);

}  // namespace vesk::http::detail
