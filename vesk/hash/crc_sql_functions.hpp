#pragma once
// The checksum SQL functions "CRC16" ... "CRC64": plain SQLite scalar callbacks taking one
// argument, computing the CRC of its text form. Every vesk::sql connection registers them in
// the order of crc_sql_functions.
#include <sqlite3.h>

#include <array>

namespace vesk {

void sql_crc16(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc16c(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc16d(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc32(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc32c(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc32k(sqlite3_context* context, int argument_count, sqlite3_value** arguments);
void sql_crc64(sqlite3_context* context, int argument_count, sqlite3_value** arguments);

struct crc_sql_function {
    const char* name;
    void (*callback)(sqlite3_context*, int, sqlite3_value**);
};

// In registration order.
inline constexpr std::array<crc_sql_function, 7> crc_sql_functions{{
    {"CRC16", &sql_crc16},
    {"CRC16C", &sql_crc16c},
    {"CRC16D", &sql_crc16d},
    {"CRC32", &sql_crc32},
    {"CRC32C", &sql_crc32c},
    {"CRC32K", &sql_crc32k},
    {"CRC64", &sql_crc64},
}};

}  // namespace vesk
