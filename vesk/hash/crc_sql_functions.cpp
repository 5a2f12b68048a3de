#include "vesk/hash/crc_sql_functions.hpp"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

#include "vesk/hash/crc.hpp"

namespace vesk {

namespace {

// The checksum covers SQLite's text form of the argument: a text's or blob's bytes, a number's
// digits, nothing for NULL. The size is asked first, as the text conversion may change it.
template <typename Crc>
void sql_checksum(sqlite3_context* context, int, sqlite3_value** arguments) {
    const int size = sqlite3_value_bytes(arguments[0]);
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    const auto value = Crc::compute(text, text != nullptr ? static_cast<std::size_t>(size) : 0);
    if constexpr (Crc::digest_size == 8) {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(value));
    } else {
        // 32-bit values are handed over as the signed integer of the same bits.
        sqlite3_result_int(
            context,
            static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value))));
    }
}

}  // namespace

const std::array<crc_sql_function, 7> crc_sql_functions{{
    {"CRC16", &sql_checksum<crc16>},
    {"CRC16C", &sql_checksum<crc16c>},
    {"CRC16D", &sql_checksum<crc16d>},
    {"CRC32", &sql_checksum<crc32>},
    {"CRC32C", &sql_checksum<crc32c>},
    {"CRC32K", &sql_checksum<crc32k>},
    {"CRC64", &sql_checksum<crc64>},
}};

}  // namespace vesk
