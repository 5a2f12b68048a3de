#include "vesk/sql/detail/connection_data.hpp"

#include <sqlite3.h>

#include "vesk/sql/detail/statement_data.hpp"
#include "vesk/sql/detail/transaction_data.hpp"

namespace vesk::sql::detail {

connection_data::~connection_data() {
    if (handle == nullptr) {
        return;
    }
    for (auto* callable : functions) {
        delete callable;
    }
    functions.clear();
    for (statement_data* statement : statements) {
        sqlite3_finalize(statement->statement);
        statement->statement = nullptr;
        statement->connection = nullptr;
    }
    statements.clear();
    // Not finalized: SQLite keeps the file open until they are. They only lose their pointer here.
    for (statement_data* statement : untracked_statements) {
        statement->connection = nullptr;
    }
    untracked_statements.clear();
    // Rolling back the outermost transaction ends every inner one; a failure is swallowed, and
    // none of them keeps a pointer to this connection.
    if (!transactions.empty()) {
        abandon(*transactions.front());
    }
    for (transaction_data* transaction : transactions) {
        transaction->connection = nullptr;
    }
    transactions.clear();
    sqlite3_close_v2(handle);
    handle = nullptr;
}

}  // namespace vesk::sql::detail
