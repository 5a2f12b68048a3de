#include "vesk/sql/transaction.hpp"

namespace vesk::sql {

void transaction::commit() {
    vesk_private::commit(*data_);
}

void transaction::commit_and_continue() {
    vesk_private::commit_and_continue(*data_);
}

void transaction::rollback() {
    vesk_private::rollback(*data_);
}

void transaction::rollback_and_continue() {
    vesk_private::rollback_and_continue(*data_);
}

}  // namespace vesk::sql
