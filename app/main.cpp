// reelpost: uploads a video file to the Framewick video service, resumably.
#include "app/program.hpp"
#include "vesk/platform/broken_pipe.hpp"
#include "vesk/platform/command_line.hpp"
#include "vesk/platform/console.hpp"
#include "vesk/platform/interrupt.hpp"

#if defined(_WIN32)
// The wide entry point (linked with -municode): arguments in UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    // A reader that went away makes a failed write, which the list reports in its exit code and
    // an upload outlives.
    vesk::platform::report_broken_pipes_as_write_errors();
    int code = 0;
    {
        const vesk::platform::console_output output;
        code = reelpost::run_program(vesk::platform::command_line(argc, argv));
    }
    // Everything is put back and said by now; the shell is told the run was interrupted.
    if (code == vesk::platform::interrupted_exit_code() && vesk::platform::interrupt_requested()) {
        vesk::platform::end_as_interrupted();
    }
    return code;
}
