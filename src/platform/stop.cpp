/*
 * Stops are ProgramStop values: two functions throw one, HeapExhausted only returns it.
 */
#include "platform/stop.h"

namespace rostram {

void StopProgram(int exitCode) {
  throw ProgramStop{exitCode, false, {}};
}

void RunTimeError(int code, std::string_view location) {
  // The copy keeps the text alive while the caller's frames unwind.
  throw ProgramStop{code, true, std::string(location)};
}

std::string IoLocation(std::string_view operation, std::string_view target) {
  std::string location(operation);
  location += ' ';
  location += target;
  return location;
}

ProgramStop HeapExhausted() {
  return ProgramStop{kHeapOverflow, true, "allocate memory"};
}

}  // namespace rostram
