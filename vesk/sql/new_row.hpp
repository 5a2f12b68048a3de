#pragma once
// A prepared insert that reports the id of the row it created. Tracked unless made untracked;
// copies share the statement. Every failure raises a vesk::sql exception.
#include <memory>
#include <utility>

#include "vesk/sql/binding.hpp"
#include "vesk/sql/run_change.hpp"
#include "vesk/sql/statement_data.hpp"

namespace vesk::sql {

class new_row {
  public:
    explicit new_row(std::shared_ptr<statement_data> data) : data_(std::move(data)) {}

    // Binds the arguments and runs the insert; returns sqlite3_last_insert_rowid.
    template <typename... Args>
    long long create(Args&&... args) {
        vesk_private::check_parameter_count(*data_, sizeof...(Args), "new_row::create");
        vesk_private::bind_all(*data_, "new_row", std::forward<Args>(args)...);
        return sqlite3_last_insert_rowid(vesk_private::run_change(
            *data_, "vesk::sql::new_row::create() cannot be used for SELECT operations"));
    }

    void close() noexcept { data_->close(); }
    // Internal step of the one-shot operations: cuts the statement loose from `owner` without
    // finalizing it. A detached statement can no longer be run.
    void detach(const connection_data* owner) noexcept { data_->detach(owner); }

  private:
    std::shared_ptr<statement_data> data_;
};

}  // namespace vesk::sql
