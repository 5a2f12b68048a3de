#pragma once
// The access requested when a database is opened; every open also adds SQLITE_OPEN_NOMUTEX,
// as connections belong to one thread at a time.

namespace vesk::sql {

enum class open_mode : int {
    read_only = 0,
    read_write = 1,
    read_write_create = 2,
};

}  // namespace vesk::sql
