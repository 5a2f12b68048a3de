// The headers callers include hide SQLite: <sqlite3.h> reaches nobody through them, so a
// program using the wrapper depends on SQLite's library but never on its declarations.
#include "vesk/sql/database.hpp"
#include "vesk/sql/exception.hpp"
#include "vesk/sql/function.hpp"
#include "vesk/sql/open_mode.hpp"
#include "vesk/sql/raw_data.hpp"
#include "vesk/sql/read.hpp"
#include "vesk/sql/transaction.hpp"
#include "vesk/sql/write.hpp"

#ifdef SQLITE_VERSION
#error "a public header of vesk/sql includes <sqlite3.h>"
#endif
