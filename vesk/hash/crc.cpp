// The seven CRCs are compiled once here; users of crc.hpp link against these instances.
#include "vesk/hash/crc.hpp"

namespace vesk {

template class basic_crc<std::uint16_t, 0xA001>;
template class basic_crc<std::uint16_t, 0x8408>;
template class basic_crc<std::uint16_t, 0x91A0>;
template class basic_crc<std::uint32_t, 0xEDB88320u>;
template class basic_crc<std::uint32_t, 0x82F63B78u>;
template class basic_crc<std::uint32_t, 0xEB31D82Eu>;
template class basic_crc<std::uint64_t, 0xC96C5795D7870F42ull>;

}  // namespace vesk
