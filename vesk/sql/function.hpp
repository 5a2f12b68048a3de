#pragma once
// The view a user-defined SQL function gets of one call: typed access to its arguments and the
// setting of its result. Valid only during the call. Failures raise vesk::sql exceptions, which
// the callback turns into an SQL error of the calling statement.
#include <string>

#include "vesk/export.hpp"
#include "vesk/sql/detail/function_call.hpp"
#include "vesk/sql/detail/typed_value.hpp"
#include "vesk/sql/detail/value_types.hpp"
#include "vesk/sql/raw_data.hpp"

namespace vesk::sql {

// One call of a user-defined SQL function, as its body sees it.
class VESK_API function {
  public:
    // Made by the connection for each call; a body never makes one.
    explicit function(detail::function_call& call) : call_(call) {}
    // Not copied: the view is of one call.
    function(const function&) = delete;
    // Not assigned: the view is of one call.
    function& operator=(const function&) = delete;

    // The number of arguments of this call.
    [[nodiscard]] int parameter_count() const noexcept { return call_.argument_count; }

    // Argument `index`, from 0, converted as typed columns are.
    template <typename T>
    requires detail::typed_value_type<T>
    [[nodiscard]] T parameter(unsigned index) const {
        check_index(index, "parameter<>");
        return detail::typed_value<T>(detail::value_source{call_.arguments[index]});
    }

    // The SQLite type code (SQLITE_INTEGER ... SQLITE_NULL) of argument `index`, from 0.
    [[nodiscard]] int parameter_type(unsigned index) const;

    // A NULL result; the result is NULL unless set, and the last result set wins.
    void return_value();

    // An integer result no wider than int (bool included), passed to SQLite as int.
    template <typename T>
    requires detail::int_valued<T>
    void return_value(T value) { return_int(static_cast<int>(value)); }

    // A 64-bit integer result.
    template <typename T>
    requires detail::int64_valued<T>
    void return_value(T value) { return_int64(static_cast<long long>(value)); }

    // A floating-point result.
    template <typename T>
    requires detail::double_valued<T>
    void return_value(T value) { return_double(static_cast<double>(value)); }

    // A one-character text result.
    void return_value(char value);
    // Without `copy` SQLite keeps a pointer to the caller's bytes, which must then outlive the
    // statement's use of the result; copying is the default.
    void return_value(const char* text, bool copy = true);
    // A text result; without `copy` the string must outlive the statement's use of it.
    void return_value(const std::string& text, bool copy = true);
    // A blob result; without `copy` the bytes must outlive the statement's use of them.
    void return_value(raw_data value, bool copy = true);
    // Always raises: a bare pointer has no SQL meaning.
    [[noreturn]] void return_value(const void* pointer);

    // Ends the calling statement with an SQL error of this text.
    void return_error(const char* text);
    // Ends the calling statement with an SQL error of this text.
    void return_error(const std::string& text);

  private:
    void check_index(unsigned index, const char* operation) const;
    void return_int(int value);
    void return_int64(long long value);
    void return_double(double value);

    detail::function_call& call_;
};

}  // namespace vesk::sql
