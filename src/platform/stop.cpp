#include "platform/stop.h"

namespace rostram {

void StopProgram(int exitCode) {
  throw ProgramStop{exitCode, false, {}};
}

void RunTimeError(int code, std::string_view location) {
  throw ProgramStop{code, true, std::string(location)};
}

ProgramStop HeapExhausted() {
  return ProgramStop{kHeapOverflow, true, "heap exhausted"};
}

}  // namespace rostram
