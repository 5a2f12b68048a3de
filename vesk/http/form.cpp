#include "vesk/http/form.hpp"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace vesk::http {

namespace {

// The special characters in ascending byte order, so that a halving search finds them, and
// their entities in the same order.
constexpr std::string_view special_characters = "\"&'<>";
constexpr std::array<std::string_view, 5> entities = {"&quot;", "&amp;", "&apos;", "&lt;", "&gt;"};
static_assert(special_characters.size() == entities.size());

}  // namespace

std::string html_escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto found =
            std::lower_bound(special_characters.begin(), special_characters.end(), c);
        if (found != special_characters.end() && *found == c) {
            escaped += entities[static_cast<std::size_t>(found - special_characters.begin())];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string hidden_inputs(const vesk::parameters& fields, const std::string& before,
                          const std::string& after) {
    std::ostringstream out;
    for (const auto& [name, value] : fields) {
        out << before << "<input type=\"hidden\" name=\"" << html_escape(name);
        if (!value.empty()) {
            out << "\" value=\"" << html_escape(value);
        }
        out << "\" />" << after;
    }
    return out.str();
}

}  // namespace vesk::http
