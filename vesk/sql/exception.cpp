#include "vesk/sql/exception.hpp"

#include <exception>

namespace vesk::sql {

exception::exception(int code, const vesk::string& query) : query_(query), code_(code) {}

exception::~exception() = default;

const char* exception::what() const noexcept {
    // Cross-cast to the sibling standard base; a copy sliced down to this class has none.
    if (const auto* standard = dynamic_cast<const std::exception*>(this)) {
        return standard->what();
    }
    return "Exception sliced. Please catch exceptions via a const reference.";
}

}  // namespace vesk::sql
