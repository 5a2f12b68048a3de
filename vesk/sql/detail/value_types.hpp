#pragma once
// Which C++ types travel to SQLite as which kind of number, for binding, typed columns, function
// parameters and function results alike.
#include <concepts>

namespace vesk::sql::detail {

template <typename T, typename... Candidates>
concept one_of = (std::same_as<T, Candidates> || ...);

// long and unsigned long are 64 bits on LP64 systems, where std::int64_t and std::uint64_t are
// those types, so they go by their width.
template <typename T>
concept int_valued =
    one_of<T, bool, signed char, unsigned char, short, unsigned short, int, unsigned int> ||
    (one_of<T, long, unsigned long> && sizeof(T) <= sizeof(int));

template <typename T>
concept int64_valued = one_of<T, long long, unsigned long long> ||
    (one_of<T, long, unsigned long> && sizeof(T) > sizeof(int));

template <typename T>
concept double_valued = one_of<T, float, double>;

}  // namespace vesk::sql::detail
