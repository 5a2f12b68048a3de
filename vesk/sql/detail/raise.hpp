#pragma once
// The wrapper's one error path: every failure, from SQLite or from the wrapper's own checks,
// leaves as an object derived from the standard type the result code selects and from
// vesk::sql::exception (code 7 alone as a plain std::bad_alloc).
#include "vesk/export.hpp"
#include "vesk/text/string.hpp"

struct sqlite3;

namespace vesk::sql::detail {

struct statement_data;

// Codes the wrapper uses for its own checks.
inline constexpr int misuse_code = 21;  // SQLITE_MISUSE
inline constexpr int range_code = 25;   // SQLITE_RANGE

// An empty message becomes sqlite3_errmsg(handle), or "Database could not open, code: N" when
// there is no handle. Code 5 always carries an empty query.
[[noreturn]] VESK_API void raise(sqlite3* handle, int code, const vesk::string& message,
                                 const vesk::string& query);

// Takes handle and query from the statement while it is attached to a connection.
[[noreturn]] VESK_API void raise(const statement_data& statement, int code,
                                 const vesk::string& message, const vesk::string& query);

[[noreturn]] VESK_API void raise_misuse(const statement_data& statement,
                                        const vesk::string& message, const vesk::string& query);

}  // namespace vesk::sql::detail
