#pragma once
// Shared state of one transaction: its connection (null once finalized) and its level, the
// number of transactions open when it began. Level 0 is a real transaction, level n > 0 the
// savepoint VESK_n. Destroying it while active rolls it back and swallows any failure.
#include <memory>

#include "vesk/export.hpp"
#include "vesk/text/string.hpp"

namespace vesk::sql::detail {

struct connection_data;

struct VESK_API transaction_data {
    connection_data* connection = nullptr;
    int level = 0;

    transaction_data(connection_data* owner, int depth) : connection(owner), level(depth) {}
    transaction_data(const transaction_data&) = delete;
    transaction_data& operator=(const transaction_data&) = delete;
    ~transaction_data();
};

// Prepares, steps and finalizes one command that must finish without rows.
VESK_API void run_command(connection_data& connection, const vesk::string& text);

[[nodiscard]] VESK_API std::shared_ptr<transaction_data> begin_transaction(
    connection_data& connection);
VESK_API void commit(transaction_data& transaction);
VESK_API void commit_and_continue(transaction_data& transaction);
VESK_API void rollback(transaction_data& transaction);
VESK_API void rollback_and_continue(transaction_data& transaction);

// Rolls back if still active and takes the transaction and every inner one off the stack even
// when the rollback fails: nothing may be left pointing at a transaction that is going away.
VESK_API void abandon(transaction_data& transaction) noexcept;

}  // namespace vesk::sql::detail
