#include "vesk/sql/detail/change_statement.hpp"

#include <sqlite3.h>

#include <string>

#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql::detail {

void step_change(statement_data& statement, const char* operation) {
    // A SELECT is recognised only by its first step yielding a row.
    const int rc = sqlite3_step(statement.statement);
    if (rc == SQLITE_ROW) {
        // Not left part-way through its rows, which would keep its read and lock until next run.
        sqlite3_reset(statement.statement);
        raise_misuse(
            statement,
            "vesk::sql::" + std::string(operation) + "() cannot be used for SELECT operations",
            vesk::string());
    }
    if (rc != SQLITE_DONE) {
        raise(statement, rc, vesk::string(), vesk::string());
    }
}

int rows_changed(const statement_data& statement) {
    return sqlite3_changes(statement.connection->handle);
}

long long last_insert_id(const statement_data& statement) {
    return sqlite3_last_insert_rowid(statement.connection->handle);
}

}  // namespace vesk::sql::detail
