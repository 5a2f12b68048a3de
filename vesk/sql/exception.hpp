#pragma once
// The mixin every failure of the SQL wrapper carries beside its standard exception type: the
// SQLite result code and the SQL text concerned. Catch it by const reference; a sliced copy
// no longer knows its message.
#include "vesk/export.hpp"
#include "vesk/text/string.hpp"

namespace vesk::sql {

class VESK_API exception {
  public:
    exception(int code, const vesk::string& query);
    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    virtual ~exception();

    // The what() of the standard exception part of the same object.
    [[nodiscard]] virtual const char* what() const noexcept;

    [[nodiscard]] vesk::string query() const { return query_; }
    [[nodiscard]] int code() const noexcept { return code_; }

  private:
    vesk::string query_;
    int code_;
};

}  // namespace vesk::sql
