#include "vesk/text/utf8.hpp"

namespace vesk {

bool is_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const last = p + text.size();
    while (p != last) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            continue;
        }
        int following = 0;
        // Range allowed for the byte right after the lead; the others are 0x80 to 0xBF.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            if (lead == 0xE0) {
                low = 0xA0;  // overlong below U+0800
            } else if (lead == 0xED) {
                high = 0x9F;  // surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            if (lead == 0xF0) {
                low = 0x90;  // overlong below U+10000
            } else if (lead == 0xF4) {
                high = 0x8F;  // above U+10FFFF
            }
        } else {
            return false;  // continuation byte, overlong lead C0/C1, or F5 to FF
        }
        for (int i = 0; i < following; ++i) {
            if (p == last || *p < low || *p > high) {
                return false;
            }
            ++p;
            low = 0x80;
            high = 0xBF;
        }
    }
    return true;
}

}  // namespace vesk
