#include <string>
#include <vector>

#include "lister/program.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

// Before the program opens anything, the standard descriptors are made safe and the signals
// that end a run are caught; both hold for the whole process, so they are set here and not
// by the run, which a test may repeat in one process.
int main(int argc, char** argv) {
  if (int code = rostram::OpenClosedStandardDescriptors(); code != 0) {
    rostram::WriteDiagnostic("cannot open /dev/null for a closed standard descriptor (code " +
                             std::to_string(code) + "); nothing was done");
    return code;
  }
  rostram::CatchStopSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return rostram::RunProgram(arguments);
}
