// An output file of the export: made under no name beside the place it is published at, written
// whole, and given its name only when every output of the run is complete, so that a reader never
// meets half of one and a failed run leaves every earlier output as it was. The place follows the
// rules of every file the program writes: a symbolic link the sysop made leads to the file that
// is replaced, one another user planted is refused, the replaced file keeps its owner and mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

struct OutputFile {
  std::string Target;  // the path as the sysop gave it
  DosFile File;
  std::string Pending;
  std::int64_t Written = 0;  // bytes handed to the file
};

// Makes the file unnamed for `target`; a place that cannot take it is a run-time error.
void CreateOutputFile(OutputFile& out, const std::string& target);
void WriteOutput(OutputFile& out, std::string_view bytes);
// Hands the pending bytes to the file.
void FlushOutput(OutputFile& out);
// Writes what is pending, makes the file durable and gives it its name.
void PublishOutput(OutputFile& out);
// Closes an unpublished file, which then vanishes; quiet.
void DropOutput(OutputFile& out);

}  // namespace rostram
