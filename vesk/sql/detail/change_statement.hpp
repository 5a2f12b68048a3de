#pragma once
// What write and new_row share: a prepared statement that changes data, run once per call with
// its arguments bound. It must not yield a row: a SELECT is refused, and left reset.
#include <memory>
#include <utility>

#include "vesk/export.hpp"
#include "vesk/sql/detail/binding.hpp"
#include "vesk/sql/detail/statement_data.hpp"

namespace vesk::sql {
class database;
}

namespace vesk::sql::detail {

// The name of one change statement's operation, as its error messages spell it.
struct change_names {
    const char* kind;       // "write"
    const char* operation;  // "write::execute"
};

// Steps once; a row raises misuse ("vesk::sql::<operation>() cannot be used for SELECT
// operations"), any failure raises for the statement.
VESK_API void step_change(statement_data& statement, const char* operation);

// The connection's sqlite3_changes and sqlite3_last_insert_rowid after the statement ran.
[[nodiscard]] VESK_API int rows_changed(const statement_data& statement);
[[nodiscard]] VESK_API long long last_insert_id(const statement_data& statement);

class change_statement {
  public:
    explicit change_statement(std::shared_ptr<statement_data> data) : data_(std::move(data)) {}

    // Finalizes and detaches the statement at once.
    void close() noexcept { data_->close(); }

  protected:
    // Checks the argument count, binds the arguments and steps once; returns the statement,
    // still attached to its connection, for reading the result.
    template <typename... Args>
    statement_data& run(const change_names& names, Args&&... args) {
        check_parameter_count(*data_, sizeof...(Args), names.operation);
        bind_all(*data_, names.kind, std::forward<Args>(args)...);
        step_change(*data_, names.operation);
        return *data_;
    }

  private:
    // The one-shot operations of the database cut the statement loose from its connection
    // without finalizing it; a detached statement can no longer be run.
    friend class vesk::sql::database;
    void detach(const connection_data* owner) noexcept { data_->detach(owner); }

    std::shared_ptr<statement_data> data_;
};

}  // namespace vesk::sql::detail
