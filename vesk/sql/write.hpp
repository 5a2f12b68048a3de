#pragma once
// A prepared statement that changes data and reports how many rows it changed. Tracked unless
// made untracked; copies share the statement. Every failure raises a vesk::sql exception.
#include <memory>
#include <utility>

#include "vesk/sql/binding.hpp"
#include "vesk/sql/run_change.hpp"
#include "vesk/sql/statement_data.hpp"

namespace vesk::sql {

class write {
  public:
    explicit write(std::shared_ptr<statement_data> data) : data_(std::move(data)) {}

    // Binds the arguments and runs the statement; returns sqlite3_changes of the connection.
    template <typename... Args>
    int execute(Args&&... args) {
        vesk_private::check_parameter_count(*data_, sizeof...(Args), "write::execute");
        vesk_private::bind_all(*data_, "write", std::forward<Args>(args)...);
        return sqlite3_changes(vesk_private::run_change(
            *data_, "vesk::sql::write::execute() cannot be used for SELECT operations"));
    }

    void close() noexcept { data_->close(); }
    // Internal step of the one-shot operations: cuts the statement loose from `owner` without
    // finalizing it. A detached statement can no longer be run.
    void detach(const connection_data* owner) noexcept { data_->detach(owner); }

  private:
    std::shared_ptr<statement_data> data_;
};

}  // namespace vesk::sql
