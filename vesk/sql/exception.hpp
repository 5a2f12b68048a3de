#pragma once
// The mixin every failure of the SQL wrapper carries beside its standard exception type: the
// SQLite result code and the SQL text concerned. Catch it by const reference; a sliced copy
// no longer knows its message.
#include "vesk/export.hpp"
#include "vesk/text/string.hpp"

namespace vesk::sql {

// The SQLite result code and SQL text of a failure, caught as vesk::sql::exception.
class VESK_API exception {
  public:
    // A failure of `code` while running `query` (empty when no statement was concerned).
    exception(int code, const vesk::string& query);
    // Copies the code and the SQL text.
    exception(const exception&) = default;
    // Copies the code and the SQL text.
    exception& operator=(const exception&) = default;
    virtual ~exception();

    // The what() of the standard exception part of the same object.
    [[nodiscard]] virtual const char* what() const noexcept;

    // The SQL text of the statement concerned; empty when none was.
    [[nodiscard]] vesk::string query() const { return query_; }
    // The SQLite result code.
    [[nodiscard]] int code() const noexcept { return code_; }

  private:
    vesk::string query_;
    int code_;
};

}  // namespace vesk::sql
