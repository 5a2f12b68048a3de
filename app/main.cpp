// reelpost: uploads a video file to the Framewick video service, resumably.
#include "app/program.hpp"
#include "vesk/platform/command_line.hpp"
#include "vesk/platform/console.hpp"

int main(int argc, char** argv) {
    const vesk::platform::console_output output;
    return reelpost::run_program(vesk::platform::command_line(argc, argv));
}
