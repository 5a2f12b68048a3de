#include "vesk/sql/transaction_data.hpp"

#include <sqlite3.h>

#include <string>

#include "vesk/sql/connection_data.hpp"
#include "vesk/sql/raise.hpp"

namespace vesk::sql {

namespace {

// Savepoints are named by their level.
vesk::string savepoint(const char* command, int level) {
    return command + std::string(" VESK_") + std::to_string(level) + ";";
}

void check_active(const transaction_data& transaction) {
    if (transaction.connection == nullptr) {
        vesk_private::raise(nullptr, vesk_private::misuse_code,
                            "Attempt to use transaction after its use has finalized.",
                            vesk::string());
    }
}

// Pops every transaction above this one, and this one too when `self` is set.
void end_inner(transaction_data& transaction, bool self) {
    auto& stack = transaction.connection->transactions;
    while (!stack.empty() && stack.back() != &transaction) {
        stack.back()->connection = nullptr;
        stack.pop_back();
    }
    if (self && !stack.empty()) {
        stack.pop_back();
        transaction.connection = nullptr;
    }
}

}  // namespace

transaction_data::~transaction_data() {
    vesk_private::abandon(*this);
}

namespace vesk_private {

void run_command(connection_data& connection, const vesk::string& text) {
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(connection.handle, text.c_str(),
                                            static_cast<int>(text.size() + 1), &statement, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(statement);
        raise(connection.handle, prepared, vesk::string(), vesk::string());
    }
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        const vesk::string message = sqlite3_errmsg(connection.handle);
        sqlite3_finalize(statement);
        raise(connection.handle, rc, message, vesk::string());
    }
    sqlite3_finalize(statement);
}

std::shared_ptr<transaction_data> begin_transaction(connection_data& connection) {
    const int level = static_cast<int>(connection.transactions.size());
    // Made inactive first, so that a failed begin leaves nothing to roll back.
    auto transaction = std::make_shared<transaction_data>(nullptr, level);
    connection.transactions.push_back(transaction.get());
    try {
        run_command(connection,
                    level == 0 ? vesk::string("BEGIN;") : savepoint("SAVEPOINT", level));
    } catch (...) {
        connection.transactions.pop_back();
        throw;
    }
    transaction->connection = &connection;
    return transaction;
}

void commit(transaction_data& transaction) {
    check_active(transaction);
    const int level = transaction.level;
    run_command(*transaction.connection,
                level > 0 ? savepoint("RELEASE", level) : vesk::string("COMMIT;"));
    end_inner(transaction, true);
}

void commit_and_continue(transaction_data& transaction) {
    check_active(transaction);
    const int level = transaction.level;
    auto& connection = *transaction.connection;
    if (level > 0) {
        run_command(connection, savepoint("RELEASE", level));
        run_command(connection, savepoint("SAVEPOINT", level));
    } else {
        run_command(connection, "COMMIT;");
        run_command(connection, "BEGIN;");
    }
    end_inner(transaction, false);
}

void rollback(transaction_data& transaction) {
    check_active(transaction);
    const int level = transaction.level;
    auto& connection = *transaction.connection;
    if (level > 0) {
        // ROLLBACK TO leaves the savepoint open; RELEASE ends it.
        run_command(connection, savepoint("ROLLBACK TO", level));
        run_command(connection, savepoint("RELEASE", level));
    } else {
        run_command(connection, "ROLLBACK;");
    }
    end_inner(transaction, true);
}

void rollback_and_continue(transaction_data& transaction) {
    check_active(transaction);
    const int level = transaction.level;
    auto& connection = *transaction.connection;
    if (level > 0) {
        run_command(connection, savepoint("ROLLBACK TO", level));
    } else {
        run_command(connection, "ROLLBACK;");
        run_command(connection, "BEGIN;");
    }
    end_inner(transaction, false);
}

void abandon(transaction_data& transaction) noexcept {
    if (transaction.connection == nullptr) {
        return;
    }
    try {
        rollback(transaction);
    } catch (...) {
        // The rollback's failure has nowhere to go; the transaction still ends here.
    }
    if (transaction.connection != nullptr) {
        end_inner(transaction, true);
    }
}

}  // namespace vesk_private

}  // namespace vesk::sql
