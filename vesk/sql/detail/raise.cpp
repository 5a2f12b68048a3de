#include "vesk/sql/detail/raise.hpp"

#include <sqlite3.h>

#include <array>
#include <new>
#include <stdexcept>
#include <system_error>

#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/statement_data.hpp"
#include "vesk/sql/exception.hpp"

namespace vesk::sql::detail {

static_assert(misuse_code == SQLITE_MISUSE && range_code == SQLITE_RANGE);

namespace {

template <typename StdError>
[[noreturn]] void throw_exception(int code, const vesk::string& message,
                                  const vesk::string& query) {
    class error : public StdError, public vesk::sql::exception {
      public:
        error(int code, const vesk::string& message, const vesk::string& query)
            : StdError(message), vesk::sql::exception(code, query) {}
    };
    throw error(code, message, query);
}

[[noreturn]] void throw_exception(const std::errc& condition, int code, const vesk::string& message,
                                  const vesk::string& query) {
    class error : public std::system_error, public vesk::sql::exception {
      public:
        error(std::errc condition, int code, const vesk::string& message, const vesk::string& query)
            : std::system_error(std::make_error_code(condition), message),
              vesk::sql::exception(code, query) {}
    };
    throw error(condition, code, message, query);
}

using thrower = void (*)(int code, const vesk::string& message, const vesk::string& query);

template <std::errc Condition>
[[noreturn]] void throw_condition(int code, const vesk::string& message,
                                  const vesk::string& query) {
    throw_exception(Condition, code, message, query);
}

// Out of memory is a plain std::bad_alloc: no message, no code, no query.
[[noreturn]] void throw_out_of_memory(int, const vesk::string&, const vesk::string&) {
    throw std::bad_alloc();
}

struct code_row {
    int code;
    thrower raise;
};

// SQLite primary result code -> what is thrown. Codes not listed throw std::runtime_error.
constexpr code_row code_table[] = {
    {SQLITE_ERROR, &throw_exception<std::domain_error>},
    {SQLITE_INTERNAL, &throw_exception<std::runtime_error>},
    {SQLITE_PERM, &throw_condition<std::errc::permission_denied>},
    {SQLITE_ABORT, &throw_exception<std::runtime_error>},
    {SQLITE_BUSY, &throw_condition<std::errc::device_or_resource_busy>},
    {SQLITE_LOCKED, &throw_condition<std::errc::resource_unavailable_try_again>},
    {SQLITE_NOMEM, &throw_out_of_memory},
    {SQLITE_READONLY, &throw_condition<std::errc::bad_file_descriptor>},
    {SQLITE_INTERRUPT, &throw_condition<std::errc::interrupted>},
    {SQLITE_IOERR, &throw_condition<std::errc::io_error>},
    {SQLITE_CORRUPT, &throw_condition<std::errc::illegal_byte_sequence>},
    {SQLITE_NOTFOUND, &throw_condition<std::errc::operation_not_supported>},
    {SQLITE_FULL, &throw_condition<std::errc::no_space_on_device>},
    {SQLITE_CANTOPEN, &throw_condition<std::errc::operation_not_permitted>},
    {SQLITE_PROTOCOL, &throw_condition<std::errc::protocol_not_supported>},
    {SQLITE_EMPTY, &throw_condition<std::errc::no_such_file_or_directory>},
    {SQLITE_SCHEMA, &throw_condition<std::errc::result_out_of_range>},
    {SQLITE_TOOBIG, &throw_exception<std::length_error>},
    {SQLITE_CONSTRAINT, &throw_exception<std::logic_error>},
    {SQLITE_MISMATCH, &throw_exception<std::invalid_argument>},
    {SQLITE_MISUSE, &throw_exception<std::logic_error>},
    {SQLITE_NOLFS, &throw_condition<std::errc::function_not_supported>},
    {SQLITE_AUTH, &throw_condition<std::errc::permission_denied>},
    {SQLITE_FORMAT, &throw_condition<std::errc::illegal_byte_sequence>},
    {SQLITE_RANGE, &throw_exception<std::out_of_range>},
    {SQLITE_NOTADB, &throw_condition<std::errc::illegal_byte_sequence>},
    {SQLITE_ROW, &throw_exception<std::runtime_error>},
    {SQLITE_DONE, &throw_exception<std::runtime_error>},
};

constexpr thrower thrower_for(int code) {
    for (const auto& row : code_table) {
        if (row.code == code) {
            return row.raise;
        }
    }
    return &throw_exception<std::runtime_error>;
}

}  // namespace

void raise(sqlite3* handle, int code, const vesk::string& message, const vesk::string& query) {
    vesk::string text = message;
    if (text.empty()) {
        text = handle != nullptr ? vesk::string(sqlite3_errmsg(handle))
                                 : "Database could not open, code: " + std::to_string(code);
    }
    // A busy database is a condition of the file, not of the statement.
    const vesk::string& reported = code == SQLITE_BUSY ? vesk::string() : query;
    thrower_for(code)(code, text, reported);
    // Every thrower throws; this keeps [[noreturn]] honest should one ever return.
    std::terminate();
}

void raise(const statement_data& statement, int code, const vesk::string& message,
           const vesk::string& query) {
    if (statement.connection == nullptr) {
        raise(nullptr, code, message, query);
    }
    vesk::string text = query;
    if (text.empty()) {
        if (const char* sql = sqlite3_sql(statement.statement)) {
            text = sql;
        }
    }
    raise(statement.connection->handle, code, message, text);
}

void raise_misuse(const statement_data& statement, const vesk::string& message,
                  const vesk::string& query) {
    raise(statement, misuse_code, message, query);
}

}  // namespace vesk::sql::detail
