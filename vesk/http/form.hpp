#pragma once
// Form output: HTML escaping and hidden input elements for a set of form fields, so that a page
// the program writes carries the fields into its next form submission. Pure text functions.
#include <string>

#include "vesk/export.hpp"
#include "vesk/url/parameters.hpp"

namespace vesk::http {

// Copy of `text` with the five HTML-special characters (" & ' < >) replaced by their entities;
// every other byte, those of 128 and above included, passes through.
[[nodiscard]] VESK_API std::string html_escape(const std::string& text);

// One `<input type="hidden" name="..." value="..." />` per field in map order, each between
// `before` and `after`; a field with an empty value gets no value attribute.
[[nodiscard]] VESK_API std::string hidden_inputs(const vesk::parameters& fields,
                                                 const std::string& before,
                                                 const std::string& after);

}  // namespace vesk::http
