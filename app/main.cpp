// reelpost: uploads a video file to the Framewick video service, resumably.
#include "app/program.hpp"
#include "vesk/platform/command_line.hpp"
#include "vesk/platform/console.hpp"

#if defined(_WIN32)
// The wide entry point (linked with -municode): arguments in UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    const vesk::platform::console_output output;
    return reelpost::run_program(vesk::platform::command_line(argc, argv));
}
