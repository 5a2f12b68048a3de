#pragma once
// byte_view: the bytes of any of the library's byte texts (std::string, vesk::istring, string
// views, NUL-terminated strings) as a plain std::string_view, so that helpers taking "some text"
// as a second argument need one signature. byte_text is the concept of such a type.
#include <concepts>
#include <string>
#include <string_view>

namespace vesk {

// The bytes of a plain string view (a std::string or a C string converts to one).
[[nodiscard]] constexpr std::string_view byte_view(std::string_view text) noexcept {
    return text;
}

// The bytes of a string view of any character traits (an istring_view).
template <class Traits>
[[nodiscard]] constexpr std::string_view byte_view(
    std::basic_string_view<char, Traits> text) noexcept {
    return {text.data(), text.size()};
}

// The bytes of a string of any character traits (an istring).
template <class Traits, class Alloc>
[[nodiscard]] constexpr std::string_view byte_view(
    const std::basic_string<char, Traits, Alloc>& text) noexcept {
    return {text.data(), text.size()};
}

// A type whose bytes byte_view gives.
template <class T>
concept byte_text = requires(const T& text) {
    { byte_view(text) } -> std::same_as<std::string_view>;
};

}  // namespace vesk
