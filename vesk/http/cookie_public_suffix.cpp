#include "vesk/http/detail/cookie_public_suffix.hpp"

#include <libpsl.h>

#include <string>

#include "vesk/text/letter_case.hpp"
#include "vesk/text/utf8.hpp"

namespace vesk::http::detail {

bool is_public_suffix(std::string_view domain) {
    // The list holds UTF-8 or ASCII names only; other bytes can match no entry, and a NUL would
    // cut the name short.
    if (domain.empty() || !is_utf8(domain) || domain.find('\0') != std::string_view::npos) {
        return false;
    }
    const psl_ctx_t* list = psl_builtin();
    if (list == nullptr) {
        return false;
    }
    const std::string lower = to_lower(domain);
    // Listed suffixes only: the implicit "*" rule would make every unknown top level a suffix.
    return psl_is_public_suffix2(list, lower.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace vesk::http::detail
