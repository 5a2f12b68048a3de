#include "vesk/sql/database.hpp"

#include <sqlite3.h>

#include "vesk/hash/crc_sql_functions.hpp"
#include "vesk/sql/detail/connection_data.hpp"
#include "vesk/sql/detail/raise.hpp"

namespace vesk::sql {

namespace {

// SQLite serialises nothing on our connections: each belongs to one thread at a time.
constexpr int open_flags(open_mode mode) {
    switch (mode) {
        case open_mode::read_only:
            return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        case open_mode::read_write:
            return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        case open_mode::read_write_create:
            return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    }
    // SQLite refuses this, which reports the bad mode.
    return SQLITE_OPEN_NOMUTEX;
}

// SQLite's Win32 file layer for names up to the system's 32,767 units, where SQLite has it (its
// Windows build); its default one refuses a full path past 1,040 bytes of UTF-8, so a program
// folder deeper than that had no store. Elsewhere SQLite's default layer.
const char* file_layer() {
    static const char* const layer =
        sqlite3_vfs_find("win32-longpath") != nullptr ? "win32-longpath" : nullptr;
    return layer;
}

}  // namespace

database::database(const vesk::string& filename, open_mode mode)
    : data_(std::make_shared<detail::connection_data>()) {
    // On a failure data_ goes with the half-built object, which closes whatever handle we got.
    const int rc =
        sqlite3_open_v2(filename.c_str(), &data_->handle, open_flags(mode), file_layer());
    if (rc == SQLITE_MISUSE && data_->handle != nullptr) {
        // Refused flags: the handle SQLite hands back then only carries the error, so report
        // it as a connection that never opened.
        sqlite3_close_v2(data_->handle);
        data_->handle = nullptr;
    }
    if (rc != SQLITE_OK) {
        detail::raise(data_->handle, rc, vesk::string(), vesk::string());
    }
    for (const auto& function : vesk::crc_sql_functions) {
        const int registered =
            sqlite3_create_function_v2(data_->handle, function.name, 1, SQLITE_ANY, nullptr,
                                       function.callback, nullptr, nullptr, nullptr);
        if (registered != SQLITE_OK) {
            detail::raise(data_->handle, registered, vesk::string(), vesk::string());
        }
    }
}

void database::busy_timeout(int milliseconds) {
    const int rc = sqlite3_busy_timeout(data_->handle, milliseconds);
    if (rc != SQLITE_OK) {
        detail::raise(data_->handle, rc, vesk::string(), vesk::string());
    }
}

vesk::sql::read database::read(const vesk::string& sql) {
    return vesk::sql::read(detail::prepare_read(*data_, sql));
}

vesk::sql::write database::write(const vesk::string& sql) {
    return write(sql, true);
}

vesk::sql::write database::write(const vesk::string& sql, bool tracked) {
    return vesk::sql::write(detail::prepare_write(*data_, sql, tracked));
}

vesk::sql::new_row database::new_row(const vesk::string& sql) {
    return new_row(sql, true);
}

vesk::sql::new_row database::new_row(const vesk::string& sql, bool tracked) {
    return vesk::sql::new_row(detail::prepare_write(*data_, sql, tracked));
}

vesk::sql::transaction database::transaction() {
    return vesk::sql::transaction(detail::begin_transaction(*data_));
}

void database::create_function(const vesk::string& name, int argument_count,
                               std::function<void(vesk::sql::function&)> body) {
    // The connection owns the copy from here on, registered or not; it goes at close.
    data_->functions.push_back(nullptr);
    data_->functions.back() = new std::function<void(vesk::sql::function&)>(std::move(body));
    const int rc = sqlite3_create_function_v2(data_->handle, name.c_str(), argument_count,
                                              SQLITE_ANY, data_->functions.back(),
                                              &detail::call_function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        detail::raise(data_->handle, rc, vesk::string(), vesk::string());
    }
}

int database::open_statement_count() const {
    return static_cast<int>(data_->statements.size());
}

std::deque<vesk::string> database::open_statements() const {
    std::deque<vesk::string> texts;
    for (const detail::statement_data* statement : data_->statements) {
        const char* sql = sqlite3_sql(statement->statement);
        texts.emplace_back(sql != nullptr ? sql : "");
    }
    return texts;
}

}  // namespace vesk::sql
