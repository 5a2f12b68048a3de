#pragma once
// While a keep_awake lives, the system does not go to sleep for want of input: a long upload
// goes on while no one touches the machine. The display may still turn off. Windows asks with
// SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) and withdraws the request when the
// object goes (the request belongs to the thread: make and end it on the same one). POSIX systems
// offer a console program no such request: nothing is done there.
#include "vesk/export.hpp"
namespace vesk::platform {

// While it lives, the system does not sleep for want of input.
class VESK_API keep_awake {
  public:
    keep_awake();
    ~keep_awake();
    keep_awake(const keep_awake&) = delete;
    keep_awake& operator=(const keep_awake&) = delete;

  private:
    // Whether the system took the request, and so whether there is one to withdraw.
    [[maybe_unused]] bool requested_ = false;
};

}  // namespace vesk::platform
