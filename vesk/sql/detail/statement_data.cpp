#include "vesk/sql/detail/statement_data.hpp"

#include <sqlite3.h>

#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql::detail {

namespace {

void forget(statement_data* statement, connection_data* connection) noexcept {
    connection->statements.erase(statement);
    connection->untracked_statements.erase(statement);
}

// Prepares into `data`, whose connection is set; a failure raises for the statement.
void prepare(statement_data& data, const vesk::string& sql) {
    // The length counts the terminating zero; text after the first statement is ignored.
    const int rc = sqlite3_prepare_v2(data.connection->handle, sql.c_str(),
                                      static_cast<int>(sql.size() + 1), &data.statement, nullptr);
    if (rc != SQLITE_OK) {
        raise(data, rc, vesk::string(), sql);
    }
    data.parameter_count = sqlite3_bind_parameter_count(data.statement);
}

void track(statement_data& data, bool tracked) {
    if (tracked) {
        data.connection->statements.insert(&data);
    } else {
        data.connection->untracked_statements.insert(&data);
    }
}

}  // namespace

statement_data::~statement_data() {
    sqlite3_finalize(statement);
    if (connection != nullptr) {
        forget(this, connection);
    }
}

void statement_data::close() noexcept {
    if (statement != nullptr) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    if (connection != nullptr) {
        forget(this, connection);
        connection = nullptr;
    }
}

void statement_data::detach(const connection_data* owner) noexcept {
    if (connection != nullptr && connection == owner) {
        forget(this, connection);
        connection = nullptr;
    }
}

std::shared_ptr<read_data> prepare_read(connection_data& connection, const vesk::string& sql) {
    auto data = std::make_shared<read_data>(&connection);
    prepare(*data, sql);
    track(*data, true);
    const int count = sqlite3_column_count(data->statement);
    data->column_names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(data->statement, i);
        data->column_names.emplace_back(name != nullptr ? name : "");
        // The first of equal names wins.
        data->column_index.emplace(data->column_names.back(), i);
    }
    return data;
}

std::shared_ptr<write_data> prepare_write(connection_data& connection, const vesk::string& sql,
                                          bool tracked) {
    auto data = std::make_shared<write_data>(&connection);
    prepare(*data, sql);
    track(*data, tracked);
    return data;
}

}  // namespace vesk::sql::detail
