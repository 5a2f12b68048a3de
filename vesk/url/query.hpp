#pragma once
// Reading and writing query strings (also the body of a form post). Reading never fails and
// never throws on any text; writing percent-encodes every name and value.
#include <string>
#include <string_view>

#include "vesk/export.hpp"
#include "vesk/url/parameters.hpp"

namespace vesk {

// Reads "name=value&name=value" into a map, decoding %XX escapes; see query.cpp for the rules.
[[nodiscard]] VESK_API parameters parse_query(std::string_view text);

// Writes the entries in map order as "name=value" joined by '&'; an empty value is written as
// the name alone. An empty map gives the empty text.
[[nodiscard]] VESK_API std::string encode_query(const parameters& fields);

}  // namespace vesk
