#include "vesk/sql/detail/binding.hpp"

#include <sqlite3.h>

#include <limits>
#include <string>

#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql::detail {

namespace {

void check(statement_data& statement, int rc) {
    if (rc != SQLITE_OK) {
        raise(statement, rc, vesk::string(), vesk::string());
    }
}

// Longer texts would not fit SQLite's int length; SQLite refuses them as too big anyway.
int checked_size(statement_data& statement, std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        raise(statement, SQLITE_TOOBIG, "string or blob too big", vesk::string());
    }
    return static_cast<int>(size);
}

}  // namespace

void check_parameter_count(const statement_data& statement, std::size_t given,
                           const char* operation) {
    if (given != static_cast<std::size_t>(statement.parameter_count)) {
        raise_misuse(statement,
                     "Wrong amount of parameters to vesk::sql::" + std::string(operation) +
                         "(). Expected " + std::to_string(statement.parameter_count) +
                         ". Recieved: " + std::to_string(given) + ".",
                     vesk::string());
    }
}

void begin_binding(statement_data& statement, const char* kind) {
    if (statement.statement == nullptr || statement.connection == nullptr) {
        raise_misuse(statement,
                     "Attempt to use vesk::sql::" + std::string(kind) +
                         " after its database has been closed.",
                     vesk::string());
    }
    sqlite3_reset(statement.statement);
    sqlite3_clear_bindings(statement.statement);
}

void bind_value(statement_data& statement, int index, std::nullptr_t) {
    check(statement, sqlite3_bind_null(statement.statement, index));
}

void bind_int(statement_data& statement, int index, int value) {
    check(statement, sqlite3_bind_int(statement.statement, index, value));
}

void bind_int64(statement_data& statement, int index, long long value) {
    check(statement, sqlite3_bind_int64(statement.statement, index, value));
}

void bind_value(statement_data& statement, int index, double value) {
    check(statement, sqlite3_bind_double(statement.statement, index, value));
}

void bind_value(statement_data& statement, int index, const char* text) {
    check(statement, sqlite3_bind_text(statement.statement, index, text, -1, SQLITE_STATIC));
}

void bind_value(statement_data& statement, int index, const std::string& text) {
    check(statement, sqlite3_bind_text(statement.statement, index, text.data(),
                                       checked_size(statement, text.size()), SQLITE_STATIC));
}

void bind_value(statement_data& statement, int index, const std::string&& text) {
    // A temporary dies at the end of the call, before the rows that follow: SQLite keeps a copy.
    check(statement, sqlite3_bind_text(statement.statement, index, text.data(),
                                       checked_size(statement, text.size()), SQLITE_TRANSIENT));
}

void bind_value(statement_data& statement, int index, char value) {
    check(statement, sqlite3_bind_text(statement.statement, index, &value, 1, SQLITE_TRANSIENT));
}

void bind_value(statement_data& statement, int index, raw_data value) {
    check(statement,
          sqlite3_bind_blob(statement.statement, index, value.data, value.size, SQLITE_STATIC));
}

}  // namespace vesk::sql::detail
