#include <string_view>
#include <vector>

#include "export/program.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

// Before the program opens anything, the standard descriptors are made safe and the signals
// that end a run are caught, as for rostram itself.
int main(int argc, char** argv) {
  if (int code = rostram::OpenClosedStandardDescriptors(); code != 0) return rostram::kExportFailed;
  rostram::CatchStopSignals();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return rostram::RunExport(arguments);
}
