#pragma once
// The prepared statements that change data: write reports how many rows it changed, new_row the
// id of the row it inserted. Tracked unless made untracked; copies share the statement. A
// statement that yields a row (a SELECT) is refused. Every failure raises a vesk::sql exception.
#include <utility>

#include "vesk/sql/detail/change_statement.hpp"

namespace vesk::sql {

// A prepared INSERT, UPDATE, DELETE or other statement that changes rows.
class write : public detail::change_statement {
  public:
    // Made by database::write from a prepared statement.
    using change_statement::change_statement;

    // Binds the arguments and runs the statement; returns sqlite3_changes of the connection.
    template <typename... Args>
    int execute(Args&&... args) {
        return detail::rows_changed(run({"write", "write::execute"}, std::forward<Args>(args)...));
    }
};

// A prepared INSERT whose result is the id of the row it inserted.
class new_row : public detail::change_statement {
  public:
    // Made by database::new_row from a prepared statement.
    using change_statement::change_statement;

    // Binds the arguments and runs the insert; returns sqlite3_last_insert_rowid.
    template <typename... Args>
    long long create(Args&&... args) {
        return detail::last_insert_id(
            run({"new_row", "new_row::create"}, std::forward<Args>(args)...));
    }
};

}  // namespace vesk::sql
