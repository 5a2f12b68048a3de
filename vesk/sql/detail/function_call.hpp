#pragma once
// One call of a user-defined SQL function as SQLite hands it over, and the one callback SQLite
// calls for every function registered through database::create_function.
#include "vesk/export.hpp"
struct sqlite3_context;
struct sqlite3_value;

namespace vesk::sql::detail {

struct function_call {
    sqlite3_context* context;
    sqlite3_value** arguments;
    int argument_count;
};

// Runs the registered callable; nothing unwinds through SQLite's frames.
VESK_API void call_function(sqlite3_context* context, int argument_count,
                            sqlite3_value** arguments);

}  // namespace vesk::sql::detail
