#pragma once
// The access requested when a database is opened; every open also adds SQLITE_OPEN_NOMUTEX,
// as connections belong to one thread at a time.

namespace vesk::sql {

// How a database file is opened.
enum class open_mode : int {
    // Reading only; the file must exist.
    read_only = 0,
    // Reading and writing; the file must exist.
    read_write = 1,
    // Reading and writing; a missing file is created.
    read_write_create = 2,
};

}  // namespace vesk::sql
