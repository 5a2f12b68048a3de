#pragma once
// The checksum SQL functions "CRC16" ... "CRC64": plain SQLite scalar callbacks of one argument
// and no user data, each computing its CRC over the argument's text form. Every vesk::sql
// connection registers them in the order of crc_sql_functions.
#include <array>

#include "vesk/export.hpp"

// SQLite's own handle types, named here so that a reader of this header needs no <sqlite3.h>.
struct sqlite3_context;
struct sqlite3_value;

namespace vesk {

// One checksum SQL function: its SQL name and its SQLite callback.
struct crc_sql_function {
    // The SQL name, "CRC16" ... "CRC64".
    const char* name;
    // Computes the CRC of its one argument's text form; a 32-bit one is returned as the signed
    // integer of the same bits.
    void (*callback)(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
};

// In registration order.
extern VESK_API const std::array<crc_sql_function, 7> crc_sql_functions;

}  // namespace vesk
