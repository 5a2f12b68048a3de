#pragma once
// Watches every SQLite connection opened while it lives: keeps the newest handle (for calls the
// wrapper does not offer, such as sqlite3_interrupt) and records the SQL text of every statement
// those connections start, through SQLite's own trace hook.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace vesk::sql::testing {

class connection_spy {
  public:
    connection_spy() {
        current_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&on_open));
    }
    connection_spy(const connection_spy&) = delete;
    connection_spy& operator=(const connection_spy&) = delete;
    ~connection_spy() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(&on_open));
        current_ = nullptr;
    }

    [[nodiscard]] sqlite3* handle() const { return handle_; }
    // Statements started since the last clear, in order.
    [[nodiscard]] const std::vector<std::string>& commands() const { return commands_; }
    void clear() { commands_.clear(); }

  private:
    static int on_open(sqlite3* db, char**, const sqlite3_api_routines*) {
        if (current_ != nullptr) {
            current_->handle_ = db;
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &on_statement, current_);
        }
        return SQLITE_OK;
    }

    static int on_statement(unsigned, void* context, void*, void* text) {
        static_cast<connection_spy*>(context)->commands_.emplace_back(
            static_cast<const char*>(text));
        return 0;
    }

    static inline connection_spy* current_ = nullptr;
    sqlite3* handle_ = nullptr;
    std::vector<std::string> commands_;
};

}  // namespace vesk::sql::testing
