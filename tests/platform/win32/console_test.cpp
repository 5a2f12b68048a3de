#include "vesk/platform/console.hpp"
#include "vesk/platform/terminal_input.hpp"

#include <gtest/gtest.h>
#include <io.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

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
        EXPECT_EQ(vesk::platform::terminal_width(), std::nullopt) << c.name;
    }
}

TEST(ConsoleTest, RedirectedOutputEndsEveryLineInExactlyOneCrLf) {
    const handle_pair file = disk_file();
    ASSERT_NE(file.in, INVALID_HANDLE_VALUE);
    ASSERT_NE(file.out, INVALID_HANDLE_VALUE);
    {
        const redirected_stream out(1, file.out);
        // Standard output as a program starts with it: in the C library's text mode.
        _setmode(1, _O_TEXT);
        const vesk::platform::console_output output;
        // Line ends of the program's own texts, a CR LF from outside, a write that ends in a CR
        // (as the line erase does) before one that starts a line, a lone CR of a redraw.
        std::cout << "a\nb\r\nc\r" << std::flush;
        std::cout << "\nd\n\n"
                  << "\r"
                  << "e\r\n";
        std::cout.put('\n');
        std::cout << std::flush;
    }
    std::string text(64, '\0');
    DWORD read = 0;
    ASSERT_NE(SetFilePointer(file.in, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_NE(ReadFile(file.in, text.data(), static_cast<DWORD>(text.size()), &read, nullptr), 0);
    text.resize(read);
    CloseHandle(file.in);
    EXPECT_EQ(text, "a\r\nb\r\nc\r\r\nd\r\n\r\n\re\r\n\r\n");
}

// The process's console. Under Wine one exists only when the test runs on a terminal (the test
// build runs these tests so too, with VESK_TEST_NEEDS_CONSOLE set, where a skip is a failure).
class ConsoleSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        input_ = open_existing(L"CONIN$");
        output_ = open_existing(L"CONOUT$");
        DWORD mode = 0;
        if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE ||
            GetConsoleMode(output_, &mode) == 0) {
            if (std::getenv("VESK_TEST_NEEDS_CONSOLE") != nullptr) {
                FAIL() << "no console";
            }
            GTEST_SKIP() << "no console: run on a terminal";
        }
    }
    void TearDown() override {
        // Handles the test did not hand to a redirection.
        for (HANDLE h : {input_, output_}) {
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
    }

    // The redirection takes over the handle.
    HANDLE take(HANDLE& handle) {
        const HANDLE taken = handle;
        handle = INVALID_HANDLE_VALUE;
        return taken;
    }

    // The characters the console shows in the cursor's row, from its start to the cursor.
    static std::wstring row_up_to_cursor(HANDLE console) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        EXPECT_NE(GetConsoleScreenBufferInfo(console, &info), 0);
        std::wstring shown(static_cast<std::size_t>(info.dwCursorPosition.X), L' ');
        DWORD read = 0;
        EXPECT_NE(
            ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()),
                                        COORD{0, info.dwCursorPosition.Y}, &read),
            0);
        shown.resize(read);
        return shown;
    }

    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE output_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleSessionTest, ConsoleStreamsAreConsoleWithACursorColumn) {
    const redirected_stream in(0, take(input_));
    const redirected_stream out(1, take(output_));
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

TEST_F(ConsoleSessionTest, WidthIsTheWindowsAndABlankStopsShortOfItsEdge) {
    const redirected_stream out(1, take(output_));
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_NE(GetConsoleScreenBufferInfo(console, &info), 0);
    const auto width = static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
    EXPECT_EQ(vesk::platform::terminal_width(), width);
    ASSERT_GT(width, 10u);
    // A line of ten columns blanked to the end: the cursor stays on its row, one column short of
    // the edge, where some consoles wrap at once.
    DWORD written = 0;
    ASSERT_NE(WriteConsoleW(console, L"\r\nxxxxxxxxxx", 12, &written, nullptr), 0);
    ASSERT_NE(GetConsoleScreenBufferInfo(console, &info), 0);
    const SHORT row = info.dwCursorPosition.Y;
    const std::string blank = vesk::platform::blank_to_line_end(10, width);
    EXPECT_EQ(blank, std::string(width - 11, ' '));
    const std::wstring wide(blank.begin(), blank.end());
    ASSERT_NE(
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr), 0);
    ASSERT_NE(GetConsoleScreenBufferInfo(console, &info), 0);
    EXPECT_EQ(info.dwCursorPosition.Y, row);
    EXPECT_EQ(static_cast<unsigned>(info.dwCursorPosition.X), width - 1);
    EXPECT_EQ(vesk::platform::blank_to_line_end(width - 1, width), "");
    EXPECT_EQ(vesk::platform::blank_to_line_end(width + 5, width), "");
}

TEST_F(ConsoleSessionTest, Utf8OutputShowsAsItsCharacters) {
    const redirected_stream out(1, take(output_));
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(1));
    {
        const vesk::platform::console_output output;
        std::cout
            << "\r\n\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE \xE6\x97";  // Видео and half of 日
        std::cout.flush();
        std::cout << "\xA5 \xF0\x9F" << std::flush << "\x8E\xAC \xFF!" << std::flush;
        EXPECT_EQ(row_up_to_cursor(console),
                  L"\x0412\x0438\x0434\x0435\x043E \x65E5 \xD83C\xDFAC \xFFFD!");
        // A byte that starts no sequence waits for nothing.
        std::cout << "\xF8" << std::flush;
        EXPECT_EQ(row_up_to_cursor(console),
                  L"\x0412\x0438\x0434\x0435\x043E \x65E5 \xD83C\xDFAC \xFFFD!\xFFFD");
    }
    // Gone, it leaves std::cout to its own writer.
    std::cout << "\r\nplain" << std::flush;
    EXPECT_EQ(row_up_to_cursor(console), L"plain");
}

TEST_F(ConsoleSessionTest, TitleTakesUnicodeAndLeavesOutControls) {
    const redirected_stream out(1, take(output_));
    EXPECT_EQ(vesk::platform::console_title("\xD0\x92\xD0\xB8\xD0\xB4 \x1b]0;50%\a"), "");
    wchar_t title[64] = {};
    ASSERT_NE(GetConsoleTitleW(title, 64), 0u);
    EXPECT_STREQ(title, L"\x0412\x0438\x0434 ]0;50%");
}

// Key presses as a console receives them from a keyboard.
void type_keys(HANDLE console, std::wstring_view keys) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t key : keys) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.uChar.UnicodeChar = key;
        record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
        records.push_back(record);
        record.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(record);
    }
    DWORD written = 0;
    ASSERT_NE(
        WriteConsoleInputW(console, records.data(), static_cast<DWORD>(records.size()), &written),
        0);
}

// A line past its room goes to the overflow whole, in order and without its CR LF; the next line
// is read as ever. (Before the test of Ctrl+Z, which ends standard input for good.)
TEST_F(ConsoleSessionTest, ATypedLinePastItsRoomGoesToTheOverflow) {
    type_keys(input_, L"0123456789abcdef\x0416\rshort\r");
    const redirected_stream in(0, take(input_));
    std::string overflow;
    {
        vesk::platform::typed_entry entry;
        const vesk::platform::typed_line line =
            entry.read_line(10, [&overflow](std::string_view bytes) { overflow += bytes; });
        EXPECT_TRUE(line.cut);
        EXPECT_TRUE(line.ended);
        EXPECT_EQ(line.text, "");
        EXPECT_EQ(overflow, "0123456789abcdef\xD0\x96");
        const vesk::platform::typed_line next = entry.read_line(10, nullptr);
        EXPECT_FALSE(next.cut);
        EXPECT_EQ(next.text, "short");
    }
    std::cin.clear();
}

TEST_F(ConsoleSessionTest, TypedTextArrivesAsUtf8UntilCtrlZ) {
    type_keys(input_, L"\x0416x \xD83C\xDFAC\r\x65E5\r\x1a\rafter\r");
    const redirected_stream in(0, take(input_));
    std::istream& typed = vesk::platform::standard_input();
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(typed, line)) {
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {"\xD0\x96x \xF0\x9F\x8E\xAC\r", "\xE6\x97\xA5\r"};
    EXPECT_EQ(lines, expected);
    std::cin.clear();
}

// Keys left waiting when an entry ends are discarded, so that the shell never gets them.
TEST_F(ConsoleSessionTest, WaitingKeysAreDiscarded) {
    type_keys(input_, L"for the shell\r");
    const redirected_stream in(0, take(input_));
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    DWORD waiting = 0;
    ASSERT_NE(GetNumberOfConsoleInputEvents(console, &waiting), 0) << GetLastError();
    ASSERT_GT(waiting, 0u);
    vesk::platform::discard_typed_input();
    ASSERT_NE(GetNumberOfConsoleInputEvents(console, &waiting), 0) << GetLastError();
    EXPECT_EQ(waiting, 0u);
}

}  // namespace
