#pragma once
// Shared state of one SQLite connection: the handle, the callables of its SQL functions, its
// tracked statements and its stack of open transactions. Destroying it closes the connection:
// callables deleted, tracked statements finalized and detached, transactions rolled back, handle
// closed. Nothing here throws on close.
#include <deque>
#include <functional>
#include <set>

#include "vesk/export.hpp"

struct sqlite3;

namespace vesk::sql {
class function;
}

namespace vesk::sql::detail {

struct statement_data;
struct transaction_data;

struct VESK_API connection_data {
    sqlite3* handle = nullptr;
    // Owned; each is the user data of one registered SQL function.
    std::deque<std::function<void(vesk::sql::function&)>*> functions;
    // Finalized and detached at close.
    std::set<statement_data*> statements;
    // Open transactions, outermost first; a transaction's level is its position here.
    std::deque<transaction_data*> transactions;
    // Untracked statements that still point here. They are not finalized at close, only cut
    // loose, so that none of them is left holding a pointer to a closed connection.
    std::set<statement_data*> untracked_statements;

    connection_data() = default;
    connection_data(const connection_data&) = delete;
    connection_data& operator=(const connection_data&) = delete;
    ~connection_data();
};

}  // namespace vesk::sql::detail
