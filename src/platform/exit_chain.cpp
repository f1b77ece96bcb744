#include "platform/exit_chain.h"

#include <new>

#include "platform/stop.h"

namespace rostram {

namespace {
ExitHandler current = nullptr;
}

ExitHandler CurrentExitHandler() {
  return current;
}
void SetExitHandler(ExitHandler handler) {
  current = handler;
}
void StartExitChain() {
  current = nullptr;
}

ProgramStop RunExitChain(ProgramStop pending) {
  while (current != nullptr) {
    ExitHandler handler = current;
    try {
      handler();
    } catch (const ProgramStop& stop) {
      pending = stop;
    } catch (const std::bad_alloc&) {
      pending = HeapExhausted();
    }
    // A handler that failed before it put its predecessor back must not run again.
    if (current == handler) current = nullptr;
  }
  return pending;
}

}  // namespace rostram
