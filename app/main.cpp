// reelpost: uploads a video file to the Framewick video service, resumably.
#include <string>
#include <vector>

#include "app/program.hpp"

int main(int argc, char** argv) {
    return reelpost::run_program(std::vector<std::string>(argv, argv + argc));
}
