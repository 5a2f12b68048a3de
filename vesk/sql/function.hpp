#pragma once
// The view a user-defined SQL function gets of one call: typed access to its arguments and the
// setting of its result. Valid only during the call. Failures raise vesk::sql exceptions, which
// the callback turns into an SQL error of the calling statement.
#include <sqlite3.h>

#include <string>

#include "vesk/sql/raw_data.hpp"
#include "vesk/sql/typed_value.hpp"
#include "vesk/sql/value_types.hpp"

namespace vesk::sql {

namespace vesk_private {

// One call as SQLite hands it over.
struct function_call {
    sqlite3_context* context;
    sqlite3_value** arguments;
    int argument_count;
};

// The one callback SQLite calls for every function registered through create_function.
void call_function(sqlite3_context* context, int argument_count, sqlite3_value** arguments);

}  // namespace vesk_private

class function {
  public:
    explicit function(vesk_private::function_call& call) : call_(call) {}
    function(const function&) = delete;
    function& operator=(const function&) = delete;

    [[nodiscard]] int parameter_count() const noexcept { return call_.argument_count; }

    // Argument `index`, from 0, converted as typed columns are.
    template <typename T>
    requires vesk_private::typed_value_type<T>
    [[nodiscard]] T parameter(unsigned index) const {
        check_index(index, "parameter<>");
        return vesk_private::typed_value<T>(vesk_private::value_source{call_.arguments[index]});
    }

    [[nodiscard]] int parameter_type(unsigned index) const;

    // The result is NULL unless set; the last result set wins.
    void return_value();

    template <typename T>
    requires vesk_private::int_valued<T>
    void return_value(T value) { sqlite3_result_int(call_.context, static_cast<int>(value)); }

    template <typename T>
    requires vesk_private::int64_valued<T>
    void return_value(T value) {
        sqlite3_result_int64(call_.context, static_cast<sqlite3_int64>(value));
    }

    template <typename T>
    requires vesk_private::double_valued<T>
    void return_value(T value) { sqlite3_result_double(call_.context, static_cast<double>(value)); }

    void return_value(char value);
    // Without `copy` SQLite keeps a pointer to the caller's bytes, which must then outlive the
    // statement's use of the result; copying is the default.
    void return_value(const char* text, bool copy = true);
    void return_value(const std::string& text, bool copy = true);
    void return_value(raw_data value, bool copy = true);
    // Always raises: a bare pointer has no SQL meaning.
    [[noreturn]] void return_value(const void* pointer);

    void return_error(const char* text);
    void return_error(const std::string& text);

  private:
    void check_index(unsigned index, const char* operation) const;

    vesk_private::function_call& call_;
};

}  // namespace vesk::sql
