#include "vesk/platform/console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/win32/redirected_stream.hpp"

namespace {

using vesk::testing::open_existing;
using vesk::testing::redirected_stream;

struct handle_pair {
    HANDLE in;
    HANDLE out;
};

handle_pair null_device() {
    return {open_existing(L"NUL"), open_existing(L"NUL")};
}

handle_pair pipe() {
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
    EXPECT_NE(CreatePipe(&read, &write, nullptr, 0), 0);
    return {read, write};
}

handle_pair disk_file() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    EXPECT_NE(GetTempPathW(MAX_PATH + 1, folder), 0u);
    EXPECT_NE(GetTempFileNameW(folder, L"vsk", 0, name), 0u);
    const auto open = [&name] {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    };
    return {open(), open()};
}

TEST(ConsoleTest, RedirectedStreamsAreNoConsole) {
    // NUL is a character device, for which _isatty answers true.
    const struct {
        const char* name;
        std::function<handle_pair()> open;
    } cases[] = {{"NUL", null_device}, {"pipe", pipe}, {"file", disk_file}};
    for (const auto& c : cases) {
        const handle_pair handles = c.open();
        ASSERT_NE(handles.in, INVALID_HANDLE_VALUE) << c.name;
        ASSERT_NE(handles.out, INVALID_HANDLE_VALUE) << c.name;
        const redirected_stream in(0, handles.in);
        const redirected_stream out(1, handles.out);
        EXPECT_FALSE(vesk::platform::stdin_is_terminal()) << c.name;
        EXPECT_FALSE(vesk::platform::stdout_is_terminal()) << c.name;
        EXPECT_EQ(vesk::platform::cursor_column(12), std::nullopt) << c.name;
        EXPECT_EQ(vesk::platform::console_title("50% 500000/1000000"), "") << c.name;
    }
}

// The process's console, made for the test when it has none; the test skips where the system
// gives none.
class ConsoleSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (GetConsoleWindow() == nullptr && AllocConsole() == 0) {
            GTEST_SKIP() << "no console available";
        }
        input_ = open_existing(L"CONIN$");
        output_ = open_existing(L"CONOUT$");
        if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE) {
            GTEST_SKIP() << "the console cannot be opened";
        }
    }
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleSessionTest, ConsoleStreamsAreConsoleWithACursorColumn) {
    const redirected_stream in(0, input_);
    const redirected_stream out(1, output_);
    EXPECT_TRUE(vesk::platform::stdin_is_terminal());
    EXPECT_TRUE(vesk::platform::stdout_is_terminal());
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    DWORD written = 0;
    ASSERT_NE(WriteConsoleW(console, L"\r\nabcdefg", 9, &written, nullptr), 0);
    EXPECT_EQ(vesk::platform::cursor_column(0), 7u);
    ASSERT_NE(WriteConsoleW(console, L"\r", 1, &written, nullptr), 0);
    EXPECT_EQ(vesk::platform::cursor_column(5), 0u);
    EXPECT_EQ(vesk::platform::console_title("50% 500000/1000000"), "");
}

}  // namespace
