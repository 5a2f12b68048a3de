#include "vesk/sql/read.hpp"

#include <sqlite3.h>

#include <string>

#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql {

bool read::row_advance() {
    check_open();
    check_row("row_advance");
    return step();
}

bool read::row_available() const {
    check_open();
    return state().row;
}

unsigned read::column_count() const {
    return static_cast<unsigned>(state().column_names.size());
}

vesk::string read::column_name(unsigned index) const {
    // No open check: the names outlive the statement.
    check_index(index, "column_name");
    return state().column_names[index];
}

int read::column_type(unsigned index) const {
    check_open();
    check_row("column_type");
    check_index(index, "column_type");
    return sqlite3_column_type(data_->statement, static_cast<int>(index));
}

int read::column_type(const vesk::string& name) const {
    return column_type(lookup(name));
}

void read::raise_closed() const {
    detail::raise_misuse(*data_,
                         "Attempt to use vesk::sql::read after its database has been closed.",
                         vesk::string());
}

void read::raise_no_row(const char* operation) const {
    detail::raise_misuse(*data_,
                         "Attempt to use vesk::sql::read::" + std::string(operation) +
                             "() after all rows have been retrieved.",
                         vesk::string());
}

void read::raise_bad_index(unsigned index, const char* operation) const {
    detail::raise(*data_, detail::range_code,
                  "Attempt to use vesk::sql::read::" + std::string(operation) +
                      "() with out of range index: " + std::to_string(index),
                  vesk::string());
}

unsigned read::lookup(const vesk::string& name) const {
    const auto& index = state().column_index;
    const auto found = index.find(name);
    if (found == index.end()) {
        detail::raise(
            *data_, detail::range_code,
            "Attempt to access vesk::sql::read column data with non existent column name: \"" +
                name + "\"",
            vesk::string());
    }
    return static_cast<unsigned>(found->second);
}

bool read::step() {
    const int rc = sqlite3_step(data_->statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        detail::raise(*data_, rc, vesk::string(), vesk::string());
    }
    state().row = rc == SQLITE_ROW;
    return state().row;
}

}  // namespace vesk::sql
