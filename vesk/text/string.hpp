#pragma once
// The library's string class: a plain byte string, used in the SQL wrapper's signatures.
#include <string>

namespace vesk {
// A plain byte string.
using string = std::string;
}  // namespace vesk
