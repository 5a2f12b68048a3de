#pragma once
// The library's seven reflected CRCs, named after the SQL functions that expose them. Each offers
// init/update/finish/compute over a running state and an object form with big-endian digests.
#include <cstdint>

#include "vesk/hash/basic_crc.hpp"

namespace vesk {

// The template argument is the bit-reversed polynomial the tables are built from.
using crc16 = basic_crc<std::uint16_t, 0xA001>;                 // CRC-16/USB
using crc16c = basic_crc<std::uint16_t, 0x8408>;                // CCITT polynomial, X-25 form
using crc16d = basic_crc<std::uint16_t, 0x91A0>;                // DECT polynomial
using crc32 = basic_crc<std::uint32_t, 0xEDB88320u>;            // the common CRC-32
using crc32c = basic_crc<std::uint32_t, 0x82F63B78u>;           // Castagnoli
using crc32k = basic_crc<std::uint32_t, 0xEB31D82Eu>;           // Koopman
using crc64 = basic_crc<std::uint64_t, 0xC96C5795D7870F42ull>;  // CRC-64/XZ

// Built once, in the library. On Windows every user builds its own: a DLL does not export the
// inline members of a template's instantiation.
#if !defined(_WIN32)
extern template class basic_crc<std::uint16_t, 0xA001>;
extern template class basic_crc<std::uint16_t, 0x8408>;
extern template class basic_crc<std::uint16_t, 0x91A0>;
extern template class basic_crc<std::uint32_t, 0xEDB88320u>;
extern template class basic_crc<std::uint32_t, 0x82F63B78u>;
extern template class basic_crc<std::uint32_t, 0xEB31D82Eu>;
extern template class basic_crc<std::uint64_t, 0xC96C5795D7870F42ull>;
#endif

}  // namespace vesk
