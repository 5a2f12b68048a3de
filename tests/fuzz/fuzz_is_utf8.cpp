// is_utf8 against a second formulation: decode each sequence to its code point and reject
// overlong forms, surrogates and values above U+10FFFF.
#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/text/utf8.hpp"

namespace {

bool decodes(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The lowest code point that needs this length; anything smaller is an overlong form.
        std::uint32_t smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF) in lead position, or 0xF8 and above.
            return false;
        }
        // A sequence cut off by the end is invalid, and this check keeps the loop below inside the
        // text.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        // The bit patterns alone let these through: C0 80 decodes to 0, ED A0 80 to 0xD800 and F4
        // 90 80 80 to 0x110000.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::exact_input input(data, size);
    const bool valid = vesk::is_utf8(input.view());
    FUZZ_CHECK(valid == decodes(input.view()));
    // The same bytes in a separate std::string must get the same answer.
    FUZZ_CHECK(valid == vesk::is_utf8(input.text()));
    return 0;
}
