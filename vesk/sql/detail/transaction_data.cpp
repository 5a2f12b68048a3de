#include "vesk/sql/detail/transaction_data.hpp"

#include <sqlite3.h>

#include <string>

#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql::detail {

namespace {

// Savepoints are named by their level.
vesk::string savepoint(const char* command, int level) {
    return command + std::string(" VESK_") + std::to_string(level) + ";";
}

void check_active(const transaction_data& transaction) {
    if (transaction.connection == nullptr) {
        raise(nullptr, misuse_code, "Attempt to use transaction after its use has finalized.",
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
    abandon(*this);
}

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

namespace {

// How one way of ending a transaction runs: the commands for a savepoint (level > 0) and for the
// outermost transaction, in order, and whether the transaction itself ends or stays active at
// its level. The transactions inside it end in every case.
struct ending {
    const char* savepoint_commands[2];  // run with " VESK_<level>;"
    const char* outermost_commands[2];  // run as they are
    bool ends_itself;
};

// ROLLBACK TO leaves the savepoint open, so a rollback that ends it releases it too.
constexpr ending commit_ending{{"RELEASE", nullptr}, {"COMMIT;", nullptr}, true};
constexpr ending commit_and_continue_ending{{"RELEASE", "SAVEPOINT"}, {"COMMIT;", "BEGIN;"}, false};
constexpr ending rollback_ending{{"ROLLBACK TO", "RELEASE"}, {"ROLLBACK;", nullptr}, true};
constexpr ending rollback_and_continue_ending{
    {"ROLLBACK TO", nullptr}, {"ROLLBACK;", "BEGIN;"}, false};

void end(transaction_data& transaction, const ending& how) {
    check_active(transaction);
    const int level = transaction.level;
    auto& connection = *transaction.connection;
    for (int i = 0; i < 2; ++i) {
        if (level > 0 && how.savepoint_commands[i] != nullptr) {
            run_command(connection, savepoint(how.savepoint_commands[i], level));
        } else if (level == 0 && how.outermost_commands[i] != nullptr) {
            run_command(connection, how.outermost_commands[i]);
        }
    }
    end_inner(transaction, how.ends_itself);
}

}  // namespace

void commit(transaction_data& transaction) {
    end(transaction, commit_ending);
}

void commit_and_continue(transaction_data& transaction) {
    end(transaction, commit_and_continue_ending);
}

void rollback(transaction_data& transaction) {
    end(transaction, rollback_ending);
}

void rollback_and_continue(transaction_data& transaction) {
    end(transaction, rollback_and_continue_ending);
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

}  // namespace vesk::sql::detail
