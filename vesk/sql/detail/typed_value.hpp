#pragma once
// Converts one SQLite value to a C++ type, the same way for result columns and for function
// arguments. A source offers text(), bytes(), blob(), int32(), int64() and real().
#include <string>
#include <type_traits>

#include "vesk/export.hpp"
#include "vesk/sql/detail/value_types.hpp"
#include "vesk/sql/raw_data.hpp"

struct sqlite3_stmt;
struct sqlite3_value;

namespace vesk::sql::detail {

template <typename T>
concept typed_value_type = int_valued<T> || int64_valued<T> || double_valued<T> ||
    one_of<T, std::string, const char*, char, raw_data>;

template <typename T, typename Source>
requires typed_value_type<T> T typed_value(const Source& source) {
    if constexpr (std::is_same_v<T, std::string>) {
        const unsigned char* text = source.text();
        const int size = source.bytes();
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(size));
    } else if constexpr (std::is_same_v<T, const char*>) {
        return reinterpret_cast<const char*>(source.text());
    } else if constexpr (std::is_same_v<T, char>) {
        const unsigned char* text = source.text();
        return text == nullptr ? '\0' : static_cast<char>(text[0]);
    } else if constexpr (std::is_same_v<T, bool>) {
        return source.int32() != 0;
    } else if constexpr (int_valued<T>) {
        return static_cast<T>(source.int32());
    } else if constexpr (int64_valued<T>) {
        return static_cast<T>(source.int64());
    } else if constexpr (double_valued<T>) {
        return static_cast<T>(source.real());
    } else {
        // Size first, as the conversion of a non-blob value may move the bytes.
        const int size = source.bytes();
        const void* data = source.blob();
        return raw_data{data, size};
    }
}

// The two sources, read through SQLite's sqlite3_column_* and sqlite3_value_* calls.
struct VESK_API column_source {
    sqlite3_stmt* statement;
    int index;
    const unsigned char* text() const;
    int bytes() const;
    const void* blob() const;
    int int32() const;
    long long int64() const;
    double real() const;
};

struct VESK_API value_source {
    sqlite3_value* value;
    const unsigned char* text() const;
    int bytes() const;
    const void* blob() const;
    int int32() const;
    long long int64() const;
    double real() const;
};

}  // namespace vesk::sql::detail
