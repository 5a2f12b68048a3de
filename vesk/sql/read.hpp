#pragma once
// A prepared statement that returns rows, read by typed accessors by column index or name.
// Always tracked: when its database closes it is finalized and reports that on use. Copies share
// the statement. Every failure raises a vesk::sql exception.
#include <memory>
#include <utility>

#include "vesk/export.hpp"
#include "vesk/sql/detail/binding.hpp"
#include "vesk/sql/detail/statement_data.hpp"
#include "vesk/sql/detail/typed_value.hpp"
#include "vesk/text/string.hpp"

namespace vesk::sql {

// A prepared statement that returns rows.
class VESK_API read {
  public:
    // Made by database::read from a prepared statement.
    explicit read(std::shared_ptr<detail::statement_data> data) : data_(std::move(data)) {}

    // Binds the arguments and steps once; true when a row is current.
    template <typename... Args>
    bool select(Args&&... args) {
        check_open();
        detail::check_parameter_count(*data_, sizeof...(Args), "read::select");
        detail::bind_all(*data_, "read", std::forward<Args>(args)...);
        return step();
    }

    // Steps to the next row; true when one is current. Raises once every row has been read.
    bool row_advance();
    // Whether a row is current.
    [[nodiscard]] bool row_available() const;

    // The number of columns of the statement's rows.
    [[nodiscard]] unsigned column_count() const;
    // The name of column `index`, from 0; it stays known after the database closes.
    [[nodiscard]] vesk::string column_name(unsigned index) const;
    // The SQLite type code (SQLITE_INTEGER ... SQLITE_NULL) of column `index` in the current row.
    [[nodiscard]] int column_type(unsigned index) const;
    // The SQLite type code of the named column in the current row.
    [[nodiscard]] int column_type(const vesk::string& name) const;

    // Column `index`, from 0, of the current row as T (an integer, floating-point, text or blob
    // type).
    template <typename T>
    requires detail::typed_value_type<T>
    [[nodiscard]] T column(unsigned index) const {
        check_open();
        check_row("column<>");
        check_index(index, "column<>");
        return value_at<T>(index);
    }

    // The named column of the current row as T.
    template <typename T>
    requires detail::typed_value_type<T>
    [[nodiscard]] T column(const vesk::string& name) const {
        check_open();
        check_row("column<>");
        return value_at<T>(lookup(name));
    }

    // Finalizes and detaches the statement at once.
    void close() noexcept { data_->close(); }

  private:
    [[nodiscard]] detail::read_data& state() const {
        return static_cast<detail::read_data&>(*data_);
    }
    // The checks run on every column read: the test is inline, the report is not.
    void check_open() const {
        // A detached read has no connection to run on either.
        if (data_->statement == nullptr || data_->connection == nullptr) {
            raise_closed();
        }
    }
    void check_row(const char* operation) const {
        if (!state().row) {
            raise_no_row(operation);
        }
    }
    void check_index(unsigned index, const char* operation) const {
        if (index >= state().column_names.size()) {
            raise_bad_index(index, operation);
        }
    }
    [[noreturn]] void raise_closed() const;
    [[noreturn]] void raise_no_row(const char* operation) const;
    [[noreturn]] void raise_bad_index(unsigned index, const char* operation) const;
    [[nodiscard]] unsigned lookup(const vesk::string& name) const;
    bool step();

    template <typename T>
    T value_at(unsigned index) const {
        return detail::typed_value<T>(
            detail::column_source{data_->statement, static_cast<int>(index)});
    }

    std::shared_ptr<detail::statement_data> data_;
};

}  // namespace vesk::sql
