#include "vesk/sql/transaction.hpp"

namespace vesk::sql {

void transaction::commit() {
    detail::commit(*data_);
}

void transaction::commit_and_continue() {
    detail::commit_and_continue(*data_);
}

void transaction::rollback() {
    detail::rollback(*data_);
}

void transaction::rollback_and_continue() {
    detail::rollback_and_continue(*data_);
}

}  // namespace vesk::sql
