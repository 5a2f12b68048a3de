#include "vesk/platform/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr const char* name = "VESK_ENVIRONMENT_TEST";

// "https://видео.example/上传" as UTF-8, and as the system's wide text.
const std::string utf8_value =
    "https://\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.example/\xE4\xB8\x8A\xE4\xBC\xA0";

void set_variable() {
#if defined(_WIN32)
    ASSERT_NE(
        SetEnvironmentVariableW(L"VESK_ENVIRONMENT_TEST",
                                L"https://\x0432\x0438\x0434\x0435\x043E.example/\x4E0A\x4F20"),
        0);
#else
    ASSERT_EQ(setenv(name, utf8_value.c_str(), 1), 0);
#endif
}

void unset_variable() {
#if defined(_WIN32)
    SetEnvironmentVariableW(L"VESK_ENVIRONMENT_TEST", nullptr);
#else
    unsetenv(name);
#endif
}

TEST(EnvironmentTest, ValueArrivesAsUtf8) {
    set_variable();
    EXPECT_EQ(vesk::platform::environment_variable(name), utf8_value);
    // Longer than any first guess at the size.
    const std::string long_value(5000, 'v');
#if defined(_WIN32)
    ASSERT_NE(SetEnvironmentVariableW(L"VESK_ENVIRONMENT_TEST", std::wstring(5000, L'v').c_str()),
              0);
#else
    ASSERT_EQ(setenv(name, long_value.c_str(), 1), 0);
#endif
    EXPECT_EQ(vesk::platform::environment_variable(name), long_value);
    unset_variable();
}

TEST(EnvironmentTest, EmptyIsSetAndUnsetIsNothing) {
#if defined(_WIN32)
    ASSERT_NE(SetEnvironmentVariableW(L"VESK_ENVIRONMENT_TEST", L""), 0);
#else
    ASSERT_EQ(setenv(name, "", 1), 0);
#endif
    EXPECT_EQ(vesk::platform::environment_variable(name), "");
    unset_variable();
    EXPECT_EQ(vesk::platform::environment_variable(name), std::nullopt);
}

}  // namespace
