#pragma once
// The step shared by write::execute and new_row::create: a statement that changes data must not
// yield a row.
#include <sqlite3.h>

#include "vesk/sql/statement_data.hpp"

namespace vesk::sql::vesk_private {

// Steps once; a row raises misuse with `select_message`, any failure raises for the statement.
// Returns the connection's handle for reading the result.
sqlite3* run_change(statement_data& statement, const char* select_message);

}  // namespace vesk::sql::vesk_private
