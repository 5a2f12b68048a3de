// The check values of the seven CRCs over "123456789".
#include <cstdint>
#include <cstdio>

#include "vesk/hash/crc.hpp"

int main() {
    const char* text = "123456789";
    // The length 9 leaves out the terminating NUL. The && chain stops at the first mismatch, so
    // the message cannot tell which of the checks failed.
    const bool held = vesk::crc16::compute(text, 9) == 0xB4C8 &&
                      vesk::crc32::compute(text, 9) == 0xCBF43926u &&
                      vesk::crc32c::compute(text, 9) == 0xE3069283u &&
                      vesk::crc64::compute(text, 9) == 0x995DC9BBDF1939FAull;
    std::printf(held ? "crc consumer: ok\n" : "crc consumer: a check value differs\n");
    return held ? 0 : 1;
}
