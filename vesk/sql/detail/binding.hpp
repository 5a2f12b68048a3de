#pragma once
// Binds call arguments to a statement's parameters, the SQLite call chosen at compile time by the
// argument's type. Lvalue strings, C strings and blobs are bound without copying (SQLITE_STATIC):
// their bytes must outlive the statement's next reset. String rvalues, const ones included, and
// single characters are copied (SQLITE_TRANSIENT).
#include <cstddef>
#include <string>
#include <utility>

#include "vesk/export.hpp"
#include "vesk/sql/detail/statement_data.hpp"
#include "vesk/sql/detail/value_types.hpp"
#include "vesk/sql/raw_data.hpp"

namespace vesk::sql::detail {

// Raises misuse unless exactly parameter_count arguments were given; `operation` is the
// qualified name in the message, e.g. "read::select".
VESK_API void check_parameter_count(const statement_data& statement, std::size_t given,
                                    const char* operation);

// Resets the statement and clears its bindings; a statement without SQLite statement or without
// connection fails here instead of reaching SQLite.
VESK_API void begin_binding(statement_data& statement, const char* kind);

VESK_API void bind_value(statement_data& statement, int index, std::nullptr_t);
VESK_API void bind_int(statement_data& statement, int index, int value);
VESK_API void bind_int64(statement_data& statement, int index, long long value);
VESK_API void bind_value(statement_data& statement, int index, double value);
VESK_API void bind_value(statement_data& statement, int index, const char* text);
VESK_API void bind_value(statement_data& statement, int index, const std::string& text);
// Every rvalue string, const or not, lands here rather than on the lvalue overload.
VESK_API void bind_value(statement_data& statement, int index, const std::string&& text);
VESK_API void bind_value(statement_data& statement, int index, char value);
VESK_API void bind_value(statement_data& statement, int index, raw_data value);

template <typename T>
requires int_valued<T>
void bind_value(statement_data& statement, int index, T value) {
    bind_int(statement, index, static_cast<int>(value));
}

template <typename T>
requires int64_valued<T>
void bind_value(statement_data& statement, int index, T value) {
    bind_int64(statement, index, static_cast<long long>(value));
}

inline void bind_value(statement_data& statement, int index, float value) {
    bind_value(statement, index, static_cast<double>(value));
}

// Argument i goes to parameter i, counted from 1.
template <typename... Args>
void bind_all(statement_data& statement, const char* kind, Args&&... args) {
    begin_binding(statement, kind);
    int index = 0;
    (bind_value(statement, ++index, std::forward<Args>(args)), ...);
}

}  // namespace vesk::sql::detail
