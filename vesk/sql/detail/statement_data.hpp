#pragma once
// Shared state of one prepared statement, behind the read, write and new_row handles. It points
// to its connection without owning it; the connection cuts that pointer when it closes or when a
// one-shot operation detaches the statement. Destroying it finalizes the statement.
#include <map>
#include <memory>
#include <vector>

#include "vesk/export.hpp"
#include "vesk/text/string.hpp"

struct sqlite3_stmt;

namespace vesk::sql::detail {

struct connection_data;

struct VESK_API statement_data {
    sqlite3_stmt* statement = nullptr;  // null once finalized, or when the text held no statement
    connection_data* connection = nullptr;
    int parameter_count = 0;

    explicit statement_data(connection_data* owner) : connection(owner) {}
    statement_data(const statement_data&) = delete;
    statement_data& operator=(const statement_data&) = delete;
    virtual ~statement_data();

    // Finalizes and detaches at once.
    void close() noexcept;
    // Cuts the statement loose from `owner` without finalizing it.
    void detach(const connection_data* owner) noexcept;
};

// State of write and new_row.
struct VESK_API write_data : statement_data {
    using statement_data::statement_data;
};

struct VESK_API read_data : statement_data {
    std::vector<vesk::string> column_names;
    std::map<vesk::string, int> column_index;  // first index of each name
    bool row = false;                          // the last step gave a row

    using statement_data::statement_data;
};

// Prepares `sql` on the connection; tracked statements are finalized when the connection closes.
[[nodiscard]] VESK_API std::shared_ptr<read_data> prepare_read(connection_data& connection,
                                                               const vesk::string& sql);
[[nodiscard]] VESK_API std::shared_ptr<write_data> prepare_write(connection_data& connection,
                                                                 const vesk::string& sql,
                                                                 bool tracked);

}  // namespace vesk::sql::detail
