#include "vesk/sql/run_change.hpp"

#include "vesk/sql/connection_data.hpp"
#include "vesk/sql/raise.hpp"

namespace vesk::sql::vesk_private {

sqlite3* run_change(statement_data& statement, const char* select_message) {
    // A SELECT is recognised only by its first step yielding a row.
    const int rc = sqlite3_step(statement.statement);
    if (rc == SQLITE_ROW) {
        // Not left part-way through its rows, which would keep its read and lock until next run.
        sqlite3_reset(statement.statement);
        raise_misuse(statement, select_message, vesk::string());
    }
    if (rc != SQLITE_DONE) {
        raise(statement, rc, vesk::string(), vesk::string());
    }
    return statement.connection->handle;
}

}  // namespace vesk::sql::vesk_private
