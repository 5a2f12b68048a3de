#pragma once
// Query parameters and form fields: names mapped to values, both held decoded, in byte-wise
// name order. A name occurs once; storing it again replaces the value.
#include <map>
#include <string>

namespace vesk {

// Decoded names and their values, in byte-wise name order.
using parameters = std::map<std::string, std::string>;

}  // namespace vesk
