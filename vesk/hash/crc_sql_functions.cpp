#include "vesk/hash/crc_sql_functions.hpp"

#include <cstdint>

#include "vesk/hash/crc.hpp"

namespace vesk {

namespace {

// The checksum covers SQLite's text form of the argument: a blob's bytes, a number's digits,
// nothing for NULL. The size is asked first, as the text conversion may change it.
template <typename Crc>
typename Crc::state_type checksum_of(sqlite3_value* argument) {
    const int size = sqlite3_value_bytes(argument);
    const unsigned char* text = sqlite3_value_text(argument);
    return Crc::compute(text, text != nullptr ? static_cast<std::size_t>(size) : 0);
}

template <typename Crc>
void result_int(sqlite3_context* context, sqlite3_value** arguments) {
    // 32-bit values are handed over as the signed integer of the same bits.
    sqlite3_result_int(context, static_cast<int>(static_cast<std::int32_t>(
                                    static_cast<std::uint32_t>(checksum_of<Crc>(arguments[0])))));
}

}  // namespace

void sql_crc16(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc16>(context, arguments);
}

void sql_crc16c(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc16c>(context, arguments);
}

void sql_crc16d(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc16d>(context, arguments);
}

void sql_crc32(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc32>(context, arguments);
}

void sql_crc32c(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc32c>(context, arguments);
}

void sql_crc32k(sqlite3_context* context, int, sqlite3_value** arguments) {
    result_int<crc32k>(context, arguments);
}

void sql_crc64(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(checksum_of<crc64>(arguments[0])));
}

}  // namespace vesk
