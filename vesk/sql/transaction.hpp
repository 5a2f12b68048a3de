#pragma once
// A nested transaction: the first on a connection is BEGIN/COMMIT/ROLLBACK, every one begun
// inside it a savepoint named by its depth. Ending an outer transaction ends the inner ones; the
// last handle of a transaction still active rolls it back, silently. Copies share the
// transaction; it does not keep its connection alive.
#include <memory>
#include <utility>

#include "vesk/export.hpp"
#include "vesk/sql/detail/transaction_data.hpp"

namespace vesk::sql {

// A transaction or savepoint; the last handle of an active one rolls it back.
class VESK_API transaction {
  public:
    // Made by database::transaction.
    explicit transaction(std::shared_ptr<detail::transaction_data> data) : data_(std::move(data)) {}

    // Commits (a savepoint releases into its outer transaction) and ends the transaction.
    void commit();
    // Commits as far as the level allows and begins again at the same level.
    void commit_and_continue();
    // Undoes the changes and ends the transaction.
    void rollback();
    // Undoes the changes; the transaction stays active at the same level.
    void rollback_and_continue();
    // Neither finalized nor ended by an outer transaction or by the connection's close.
    [[nodiscard]] bool active() const noexcept { return data_->connection != nullptr; }

  private:
    std::shared_ptr<detail::transaction_data> data_;
};

}  // namespace vesk::sql
