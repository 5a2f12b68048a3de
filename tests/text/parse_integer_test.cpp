#include "vesk/text/parse_integer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "vesk/text/istring.hpp"

namespace {

constexpr std::size_t end_of_text = std::string::npos;

template <class T>
std::string decimal(T value) {
    if constexpr (std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return std::to_string(static_cast<unsigned long long>(value));
    }
}

template <class T>
std::string expected_text(const std::string& expected) {
    if (expected == "max") {
        return decimal(std::numeric_limits<T>::max());
    }
    if (expected == "min") {
        return decimal(std::numeric_limits<T>::min());
    }
    return expected;
}

struct outcome {
    std::string value;
    std::size_t end;
    bool erange;
};

// Parses through one of the text forms; every form must agree. wchar_t is the 16-bit character
// of Windows (32 bits here, but the same template).
enum class form { string, istring, view, c_string, u16string, u16_c_string, wstring, w_c_string };
constexpr struct {
    form f;
    const char* name;
} all_forms[] = {
    {form::string, "std::string"},       {form::istring, "istring"},
    {form::view, "string_view"},         {form::c_string, "NUL-terminated"},
    {form::u16string, "std::u16string"}, {form::u16_c_string, "NUL-terminated char16_t"},
    {form::wstring, "std::wstring"},     {form::w_c_string, "NUL-terminated wchar_t"},
};

// A NUL-terminated text, with `end` turned into an index.
template <class T, class CharT>
T parse_c_string(const CharT* text, std::size_t& end, int base) {
    const CharT* stop = nullptr;
    const T value = vesk::parse_integer<T>(text, &stop, base);
    end = static_cast<std::size_t>(stop - text);
    return value;
}

template <class T>
outcome parse_as(form f, const std::string& text, int base) {
    errno = 0;
    std::size_t end = 12345;
    T value{};
    const std::u16string wide(text.begin(), text.end());
    const std::wstring wchars(text.begin(), text.end());
    switch (f) {
        case form::string:
            value = vesk::parse_integer<T>(text, &end, base);
            break;
        case form::istring:
            value = vesk::parse_integer<T>(vesk::to_istring(text), &end, base);
            break;
        case form::view:
            value = vesk::parse_integer<T>(std::string_view(text), &end, base);
            break;
        case form::c_string:
            value = parse_c_string<T>(text.c_str(), end, base);
            break;
        case form::u16string:
            value = vesk::parse_integer<T>(wide, &end, base);
            break;
        case form::u16_c_string:
            value = parse_c_string<T>(wide.c_str(), end, base);
            break;
        case form::wstring:
            value = vesk::parse_integer<T>(wchars, &end, base);
            break;
        case form::w_c_string:
            value = parse_c_string<T>(wchars.c_str(), end, base);
            break;
    }
    return {decimal(value), end, errno == ERANGE};
}

struct parse_case {
    const char* text;
    int base;
    const char* expected;  // decimal, or "max" / "min" of T
    std::size_t end;       // end_of_text for the whole text
    bool erange;
};

template <class T>
void check_cases(const char* type_name, std::initializer_list<parse_case> cases) {
    for (const parse_case& c : cases) {
        const std::string text = c.text;
        const std::size_t end = c.end == end_of_text ? text.size() : c.end;
        for (const auto& f : all_forms) {
            const outcome got = parse_as<T>(f.f, text, c.base);
            const std::string where = std::string(type_name) + " base " + std::to_string(c.base) +
                                      " \"" + text + "\" as " + f.name;
            EXPECT_EQ(got.value, expected_text<T>(c.expected)) << where;
            EXPECT_EQ(got.end, end) << where;
            EXPECT_EQ(got.erange, c.erange) << where;
        }
    }
}

// Rows that hold for every integer type.
template <class T>
void check_any_type(const char* type_name) {
    check_cases<T>(type_name, {
                                  {"0x1f", 0, "31", end_of_text, false},
                                  {"017", 0, "15", end_of_text, false},
                                  {"0X1f", 0, "0", 1, false},
                                  {"08", 0, "0", 1, false},
                                  {"12", 1, "0", 0, false},
                                  {"12", 37, "0", 0, false},
                                  {"12", -2, "0", 0, false},
                                  {"0x1f", 16, "31", end_of_text, false},
                                  {"1f", 16, "31", end_of_text, false},
                                  {"0x10", 10, "0", 1, false},
                                  {"0x", 0, "0", 2, false},
                                  {"0xg", 16, "0", 2, false},
                                  {"", 10, "0", 0, false},
                                  {"   ", 10, "0", 3, false},
                                  {" +x", 10, "0", 2, false},
                                  {"+-1", 10, "0", 1, false},
                                  {"101", 2, "5", end_of_text, false},
                                  {"102", 2, "2", 2, false},
                                  {"Z", 36, "35", end_of_text, false},
                                  {"z", 35, "0", 0, false},
                                  {"\t\n\v\f\r 7", 10, "7", end_of_text, false},
                                  {"7 8", 10, "7", 1, false},
                                  {"12\xC3\xA9", 10, "12", 2, false},
                              });
}

TEST(ParseIntegerTest, TableOfUnsigned16) {
    check_cases<unsigned short>("u16", {
                                           {"8080", 10, "8080", end_of_text, false},
                                           {"65535", 10, "65535", end_of_text, false},
                                           {"65536", 10, "max", end_of_text, true},
                                           {"99999", 10, "max", end_of_text, true},
                                           {"80abc", 10, "80", 2, false},
                                           {"-80", 10, "0", 0, false},
                                           {"  -80", 10, "0", 0, false},
                                           {"  +80", 10, "80", end_of_text, false},
                                           {"999999999999999999999x", 10, "max", 21, true},
                                       });
}

TEST(ParseIntegerTest, TableOf64Bit) {
    check_cases<unsigned long long>("u64",
                                    {
                                        {"18446744073709551615", 10, "max", end_of_text, false},
                                        {"18446744073709551616", 10, "max", end_of_text, true},
                                        {"27670116110564327424", 10, "max", end_of_text, true},
                                        {"0xffffffffffffffff", 0, "max", end_of_text, false},
                                        {"0x10000000000000000", 0, "max", end_of_text, true},
                                    });
    check_cases<long long>("s64", {
                                      {"-9223372036854775808", 10, "min", end_of_text, false},
                                      {"9223372036854775807", 10, "max", end_of_text, false},
                                      {"9223372036854775808", 10, "max", end_of_text, true},
                                      {"-9223372036854775809", 10, "min", end_of_text, true},
                                      {"-99999999999999999999", 10, "min", end_of_text, true},
                                      {"-0", 10, "0", end_of_text, false},
                                  });
}

TEST(ParseIntegerTest, SmallSignedRange) {
    check_cases<signed char>("s8", {
                                       {"127", 10, "127", end_of_text, false},
                                       {"128", 10, "max", end_of_text, true},
                                       {"-128", 10, "min", end_of_text, false},
                                       {"-129", 10, "min", end_of_text, true},
                                       {"-0x80", 0, "min", end_of_text, false},
                                   });
    check_cases<unsigned char>("u8", {
                                         {"255", 10, "255", end_of_text, false},
                                         {"256", 10, "max", end_of_text, true},
                                         {"59", 10, "59", end_of_text, false},
                                     });
    check_cases<short>("s16", {
                                  {"32767", 10, "max", end_of_text, false},
                                  {"32768", 10, "max", end_of_text, true},
                                  {"-32768", 10, "min", end_of_text, false},
                              });
    check_cases<int>("int", {
                                {"2147483647", 10, "max", end_of_text, false},
                                {"2147483648", 10, "max", end_of_text, true},
                                {"-2147483648", 10, "min", end_of_text, false},
                                {"-2147483649", 10, "min", end_of_text, true},
                            });
    check_cases<unsigned>("unsigned", {
                                          {"4294967295", 10, "max", end_of_text, false},
                                          {"4294967296", 10, "max", end_of_text, true},
                                      });
}

TEST(ParseIntegerTest, RowsForEveryType) {
    check_any_type<unsigned long long>("u64");
    check_any_type<long long>("s64");
    check_any_type<unsigned>("unsigned");
    check_any_type<int>("int");
    check_any_type<unsigned long>("unsigned long");
    check_any_type<long>("long");
    check_any_type<unsigned short>("u16");
    check_any_type<short>("s16");
    check_any_type<unsigned char>("u8");
    check_any_type<signed char>("s8");
}

TEST(ParseIntegerTest, LeavesErrnoAloneWithoutOverflow) {
    errno = EINVAL;
    EXPECT_EQ(vesk::parse_integer<int>(std::string("42")), 42);
    EXPECT_EQ(errno, EINVAL);
}

TEST(ParseIntegerTest, HexFamilyAndDefaults) {
    std::size_t end = 0;
    EXPECT_EQ(vesk::parse_hex<unsigned>(std::string("0xFF;"), &end), 255u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(vesk::parse_hex<unsigned>("7fX"), 127u);
    EXPECT_EQ(vesk::parse_hex<unsigned>(u"Ab"), 171u);
    EXPECT_EQ(vesk::parse_integer<unsigned>("42"), 42u);  // base 10 by default
}

TEST(ParseIntegerTest, NullTextReadsAsEmpty) {
    const char* stop = reinterpret_cast<const char*>(1);
    EXPECT_EQ(vesk::parse_integer<int>(static_cast<const char*>(nullptr), &stop, 10), 0);
    EXPECT_EQ(stop, nullptr);
}

TEST(ParseIntegerTest, SixteenBitCharactersOnlyCountAsciiDigits) {
    // U+FF11 FULLWIDTH DIGIT ONE and U+0661 ARABIC-INDIC DIGIT ONE are no digits.
    std::size_t end = 0;
    EXPECT_EQ(vesk::parse_integer<int>(std::u16string(u"7\uFF11"), &end, 10), 7);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(vesk::parse_integer<int>(std::u16string(u"\u0661"), &end, 10), 0);
    EXPECT_EQ(end, 0u);
    // Code units whose low byte is '1' or a space must not pass for them.
    EXPECT_EQ(vesk::parse_integer<int>(std::u16string(u"\u0131"), &end, 10), 0);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(vesk::parse_integer<int>(std::u16string(u"\u01207"), &end, 10), 0);
    EXPECT_EQ(end, 0u);
}

// Cross-check against the C library over generated texts, restricted to where both define
// the same thing: no '-' for unsigned types, no upper-case "0X", a digit after the prefix,
// and at least one digit used.
template <class T>
void cross_check(int base, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    auto pick = [&](std::string_view from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    constexpr std::string_view spaces = " \t\n\v\f\r";
    constexpr std::string_view digits = "0123456789abcdefABCDEFzZgG";
    constexpr std::string_view trailers = "gz ;.-+";
    constexpr int rounds = 50000;
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string text;
        const int space_count = std::uniform_int_distribution<int>(0, 2)(random);
        for (int i = 0; i < space_count; ++i) {
            text.push_back(pick(spaces));
        }
        if (chance(30)) {
            text.push_back(std::is_signed_v<T> && chance(50) ? '-' : '+');
        }
        if (chance(20)) {
            text += "0x";
        } else if (chance(20)) {
            text += "0";
        }
        // Lengths around the 64-bit limit in every base matter most.
        const int length = std::uniform_int_distribution<int>(1, 24)(random);
        for (int i = 0; i < length; ++i) {
            text.push_back(chance(95) ? pick(digits.substr(0, 10)) : pick(digits));
        }
        if (chance(30)) {
            text.push_back(pick(trailers));
            text.push_back(pick(digits));
        }
        if (base != 10 || chance(50)) {
            // Upper hex digits are valid in base 16 and 0: mix some in.
            for (char& c : text) {
                if (c >= '0' && c <= '9' && chance(5)) {
                    c = pick("abcdefABCDEF");
                }
            }
        }

        errno = 0;
        char* c_end = nullptr;
        T expected{};
        if constexpr (std::is_signed_v<T>) {
            expected = std::strtoll(text.c_str(), &c_end, base);
        } else {
            expected = std::strtoull(text.c_str(), &c_end, base);
        }
        const bool expected_erange = errno == ERANGE;
        const auto expected_end = static_cast<std::size_t>(c_end - text.c_str());
        if (expected_end == 0) {
            continue;  // no number: the C library rewinds, these parsers stop after the prefix
        }
        const std::size_t x = text.find('x');
        if (x != std::string::npos && x + 1 < text.size() && (base == 0 || base == 16) &&
            std::strchr("0123456789abcdefABCDEF", text[x + 1]) == nullptr) {
            continue;  // "0x" without a hex digit: the C library backs up onto the "0"
        }

        errno = 0;
        std::size_t end = 0;
        const T got = vesk::parse_integer<T>(text, &end, base);
        ASSERT_EQ(got, expected) << '"' << text << "\" base " << base;
        ASSERT_EQ(end, expected_end) << '"' << text << "\" base " << base;
        ASSERT_EQ(errno == ERANGE, expected_erange) << '"' << text << "\" base " << base;
        ++compared;
    }
    // The restrictions must not leave the comparison hollow.
    EXPECT_GT(compared, rounds / 2);
}

TEST(ParseIntegerTest, AgreesWithStrtoull) {
    cross_check<unsigned long long>(10, 1);
    cross_check<unsigned long long>(16, 2);
    cross_check<unsigned long long>(0, 3);
}

TEST(ParseIntegerTest, AgreesWithStrtoll) {
    cross_check<long long>(10, 4);
    cross_check<long long>(16, 5);
    cross_check<long long>(0, 6);
}

}  // namespace
