#pragma once
// byte_view: the bytes of any of the library's byte texts (std::string, vesk::istring, string
// views, NUL-terminated strings) as a plain std::string_view, so that helpers taking "some text"
// as a second argument need one signature. byte_text is the concept of such a type.
#include <concepts>
#include <string>
#include <string_view>

namespace vesk {

[[nodiscard]] constexpr std::string_view byte_view(std::string_view text) noexcept {
    return text;
}

template <class Traits>
[[nodiscard]] constexpr std::string_view byte_view(
    std::basic_string_view<char, Traits> text) noexcept {
    return {text.data(), text.size()};
}

template <class Traits, class Alloc>
[[nodiscard]] constexpr std::string_view byte_view(
    const std::basic_string<char, Traits, Alloc>& text) noexcept {
    return {text.data(), text.size()};
}

template <class T>
concept byte_text = requires(const T& text) {
    { byte_view(text) } -> std::same_as<std::string_view>;
};

}  // namespace vesk
