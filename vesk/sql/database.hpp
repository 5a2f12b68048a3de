#pragma once
// A handle to one SQLite connection, opened without SQLite's mutexes and carrying the checksum
// SQL functions. Copies share the connection; the last one closes it. Statements and
// transactions made from it point to it without keeping it alive. Failures raise exceptions
// derived from a standard type and from vesk::sql::exception.
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "vesk/export.hpp"
#include "vesk/sql/function.hpp"
#include "vesk/sql/open_mode.hpp"
#include "vesk/sql/read.hpp"
#include "vesk/sql/transaction.hpp"
#include "vesk/sql/write.hpp"
#include "vesk/text/string.hpp"

namespace vesk::sql {

namespace detail {
struct connection_data;
}

// One SQLite connection, shared by its copies.
class VESK_API database {
  public:
    // Opens (or with read_write_create creates) the file; raises when SQLite cannot.
    database(const vesk::string& filename, open_mode mode);

    // How long a statement waits for another connection's lock before it fails as busy.
    void busy_timeout(int milliseconds);

    // Prepares a statement that returns rows.
    [[nodiscard]] vesk::sql::read read(const vesk::string& sql);
    // Prepares a tracked statement that changes rows.
    [[nodiscard]] vesk::sql::write write(const vesk::string& sql);
    // Prepares a statement that changes rows; the close finalizes only a tracked one (an untracked
    // one keeps the file open until it goes).
    [[nodiscard]] vesk::sql::write write(const vesk::string& sql, bool tracked);
    // Prepares a tracked insert that reports the new row id.
    [[nodiscard]] vesk::sql::new_row new_row(const vesk::string& sql);
    // Prepares an insert that reports the new row id, tracked or not.
    [[nodiscard]] vesk::sql::new_row new_row(const vesk::string& sql, bool tracked);

    // One-shot: prepares an untracked statement, runs it and drops it. Returns rows changed.
    template <typename... Args>
    int execute(const vesk::string& sql, Args&&... args) {
        vesk::sql::write statement = write(sql, false);
        const int changed = statement.execute(std::forward<Args>(args)...);
        statement.detach(data_.get());
        return changed;
    }

    // One-shot insert; returns the new row id.
    template <typename... Args>
    long long insert(const vesk::string& sql, Args&&... args) {
        vesk::sql::new_row statement = new_row(sql, false);
        const long long id = statement.create(std::forward<Args>(args)...);
        statement.detach(data_.get());
        return id;
    }

    // Begins a transaction, or a savepoint inside the open ones.
    [[nodiscard]] vesk::sql::transaction transaction();

    // Registers `body` as the scalar SQL function `name` of `argument_count` arguments (-1: any
    // number). The connection keeps a copy of it until it closes.
    void create_function(const vesk::string& name, int argument_count,
                         std::function<void(vesk::sql::function&)> body);

    // Tracked statements still registered with the connection.
    [[nodiscard]] int open_statement_count() const;
    // The SQL texts of the tracked statements still registered.
    [[nodiscard]] std::deque<vesk::string> open_statements() const;

  private:
    std::shared_ptr<detail::connection_data> data_;
};

}  // namespace vesk::sql
