// The integer parser family: the first byte chooses the base (0 to 37, so the invalid 1 and 37
// occur), the rest is the text. Every integer type is read from every text form; all must agree,
// and in the bases where the C library follows the same rules (not 0 and 16, whose prefixes
// differ) the result, end and ERANGE must be those of strtoull / strtoll, clamped to the type.
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/fuzz/fuzz_input.hpp"
#include "vesk/text/ascii.hpp"
#include "vesk/text/istring.hpp"
#include "vesk/text/parse_integer.hpp"

namespace {

template <class T>
struct outcome {
    T value;
    std::size_t end;
    bool range;
    bool operator==(const outcome&) const = default;
};

template <class T, class Text>
outcome<T> read(const Text& text, int base) {
    errno = 0;
    std::size_t end = 0;
    const T value = vesk::parse_integer<T>(text, &end, base);
    return {value, end, errno == ERANGE};
}

// strtoull / strtoll over NUL-terminated text, clamped to T.
template <class T>
outcome<T> reference(const char* text, int base) {
    errno = 0;
    char* stop = nullptr;
    outcome<T> result{};
    if constexpr (std::is_unsigned_v<T>) {
        const unsigned long long value = std::strtoull(text, &stop, base);
        result.range = errno == ERANGE || value > std::numeric_limits<T>::max();
        result.value = result.range ? std::numeric_limits<T>::max() : static_cast<T>(value);
    } else {
        const long long value = std::strtoll(text, &stop, base);
        const bool high = value > std::numeric_limits<T>::max() ||
                          (errno == ERANGE && value == std::numeric_limits<long long>::max());
        const bool low = value < std::numeric_limits<T>::min() ||
                         (errno == ERANGE && value == std::numeric_limits<long long>::min());
        result.range = high || low;
        result.value = high  ? std::numeric_limits<T>::max()
                       : low ? std::numeric_limits<T>::min()
                             : static_cast<T>(value);
    }
    result.end = static_cast<std::size_t>(stop - text);
    return result;
}

bool starts_with_minus(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && vesk::is_ascii_space(text[i])) {
        ++i;
    }
    return i < text.size() && text[i] == '-';
}

template <class T>
void check_type(std::string_view text, const std::vector<char>& c_text, const std::u16string& wide,
                const std::string& wide_as_bytes, int base) {
    const outcome<T> view = read<T>(text, base);
    FUZZ_CHECK(view.end <= text.size());
    FUZZ_CHECK(read<T>(std::string(text), base) == view);
    FUZZ_CHECK(read<T>(vesk::to_istring(text), base) == view);
    if (base == 16) {
        errno = 0;
        std::size_t end = 0;
        const T hex = vesk::parse_hex<T>(text, &end);
        FUZZ_CHECK((outcome<T>{hex, end, errno == ERANGE}) == view);
    }
    if (base == 1 || base > 36) {
        FUZZ_CHECK((view == outcome<T>{0, 0, false}));
    }
    if (std::is_unsigned_v<T> && starts_with_minus(text)) {
        FUZZ_CHECK((view == outcome<T>{0, 0, false}));
    }

    // NUL-terminated text: the part before the first NUL.
    const std::string_view head(c_text.data());
    errno = 0;
    const char* stop = nullptr;
    const T value = vesk::parse_integer<T>(c_text.data(), &stop, base);
    const outcome<T> c_form{value, static_cast<std::size_t>(stop - c_text.data()), errno == ERANGE};
    FUZZ_CHECK(c_form == read<T>(head, base));

    if (base >= 2 && base <= 36 && base != 16 &&
        !(std::is_unsigned_v<T> && starts_with_minus(head))) {
        const outcome<T> expected = reference<T>(c_text.data(), base);
        FUZZ_CHECK(c_form.value == expected.value);
        FUZZ_CHECK(c_form.range == expected.range);
        // Without digits strtoull leaves its end at the start, the parser after space and sign.
        if (expected.end != 0) {
            FUZZ_CHECK(c_form.end == expected.end);
        }
    }

    // 16-bit text: only ASCII code points have a meaning, so it reads like bytes in which every
    // other code point became a byte without one.
    FUZZ_CHECK(read<T>(wide, base) == read<T>(wide_as_bytes, base));
    FUZZ_CHECK(read<T>(std::u16string_view(wide), base) == read<T>(wide_as_bytes, base));
    errno = 0;
    const char16_t* wide_stop = nullptr;
    const T wide_value = vesk::parse_integer<T>(wide.c_str(), &wide_stop, base);
    const outcome<T> wide_c{wide_value, static_cast<std::size_t>(wide_stop - wide.c_str()),
                            errno == ERANGE};
    FUZZ_CHECK(wide_c == read<T>(std::string_view(wide_as_bytes.c_str()), base));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int base = data[0] % 38;
    const fuzz::exact_input input(data + 1, size - 1);
    const std::string_view text = input.view();

    std::vector<char> c_text(text.begin(), text.end());
    c_text.push_back('\0');

    std::u16string wide;
    std::string wide_as_bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                                static_cast<unsigned char>(text[i + 1]) << 8);
        wide.push_back(unit);
        wide_as_bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '\x80');
    }

    check_type<std::uint64_t>(text, c_text, wide, wide_as_bytes, base);
    check_type<std::int64_t>(text, c_text, wide, wide_as_bytes, base);
    check_type<unsigned int>(text, c_text, wide, wide_as_bytes, base);
    check_type<int>(text, c_text, wide, wide_as_bytes, base);
    check_type<unsigned long>(text, c_text, wide, wide_as_bytes, base);
    check_type<long>(text, c_text, wide, wide_as_bytes, base);
    check_type<std::uint16_t>(text, c_text, wide, wide_as_bytes, base);
    check_type<std::int16_t>(text, c_text, wide, wide_as_bytes, base);
    check_type<std::uint8_t>(text, c_text, wide, wide_as_bytes, base);
    check_type<std::int8_t>(text, c_text, wide, wide_as_bytes, base);
    return 0;
}
