// Measures one file as the program does before an upload, progress line included, and prints
// "<md5> <size> <peak resident KiB>" on a line of its own, for the fingerprint benchmark. The
// peak is the process's own high-water mark (VmHWM); the rusage figure a parent sees also counts
// what the parent held when it forked.
#include <fstream>
#include <iostream>
#include <string>

#include "app/fingerprint.hpp"
#include "vesk/platform/clock.hpp"

namespace {

long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cout << "usage: fingerprint_file_tool FILE\n";
        return 2;
    }
    const reelpost::file_fingerprint print = reelpost::fingerprint_file(
        argv[1], reelpost::line_printer::standard(), vesk::platform::now_seconds);
    std::cout << print.md5 << ' ' << print.size << ' ' << peak_resident_kib() << '\n';
    return print.md5.empty() ? 1 : 0;
}
