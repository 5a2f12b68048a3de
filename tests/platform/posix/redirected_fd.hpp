#pragma once
// Points a standard descriptor (0, 1, 2) at another open file for one scope, as a shell's
// redirection would, then restores it. Standard output's buffers, C and C++, are flushed at
// both ends so that nothing written before lands after the switch.
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vesk::testing {

class redirected_fd {
  public:
    redirected_fd(int target, int replacement) : target_(target), saved_(dup(target)) {
        flush_standard_output();
        dup2(replacement, target_);
    }
    ~redirected_fd() {
        flush_standard_output();
        dup2(saved_, target_);
        close(saved_);
    }
    redirected_fd(const redirected_fd&) = delete;
    redirected_fd& operator=(const redirected_fd&) = delete;

  private:
    static void flush_standard_output() {
        std::cout.flush();
        std::fflush(stdout);
    }

    int target_;
    int saved_;
};

}  // namespace vesk::testing
