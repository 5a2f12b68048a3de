#include "vesk/platform/command_line.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "vesk/platform/detail/utf16.hpp"

namespace {

using vesk::platform::detail::to_utf8;

std::wstring own_folder() {
    wchar_t name[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH * 4);
    std::wstring path(name, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Starts the echo program with `arguments` after `typed_name` and returns the lines it wrote.
std::vector<std::string> echoed(const std::wstring& typed_name, const std::wstring& arguments) {
    const std::wstring program = own_folder() + L"command_line_echo.exe";
    std::wstring line = typed_name + L" " + arguments;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    EXPECT_NE(CreatePipe(&read, &write, &inherit, 0), 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(write);
    EXPECT_NE(started, 0) << GetLastError();
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        output.append(buffer, got);
    }
    CloseHandle(read);
    if (started != 0) {
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

TEST(CommandLineTest, ArgumentsArriveAsUtf8WithTheCLibrarysQuoting) {
    const std::vector<std::string> lines =
        echoed(L"echo",
               L"\x0412\x0438\x0434\x0435\x043E.mp4 \"\x65E5\x672C \xD83C\xDFAC\" "
               L"a\\\"b \"c:\\dir\\\\\" \"\" *.mp4");
    const std::vector<std::string> expected = {
        "echo",
        "\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mp4",  // Видео.mp4
        "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC",     // one argument: 日本 🎬
        "a\"b",
        "c:\\dir\\",
        "",
        "*.mp4",  // wildcards stay as typed
    };
    EXPECT_EQ(lines, expected);
}

// The program's path is the name it was started by, so that one started by bare name through
// the search path keeps its database and settings in the user's working directory.
TEST(CommandLineTest, ProgramPathIsTheNameItWasStartedBy) {
    const struct {
        const wchar_t* typed;
        const char* expected;
    } cases[] = {
        {L"command_line_echo", "command_line_echo"},
        {L"\"some other name\"", "some other name"},
        {L"C:\\\x041F\x0430\x043F\x043A\x0430\\x.exe",
         "C:\\\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0\\x.exe"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = echoed(c.typed, L"v.mp4");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.expected);
        EXPECT_EQ(lines[1], "v.mp4");
    }
}

}  // namespace
