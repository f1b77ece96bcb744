// The report file, filelist.txt, as it is written: checked I/O throughout.
//
// It is written under no name in the current directory and given its name only when it is
// complete, so a reader (the BBS offering the list for download) never sees half a list and a
// run that stops leaves the previous list as it was. Lines gather in memory and reach the file
// in large pieces.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

inline constexpr std::string_view kReportName = "filelist.txt";

// The report file and the bytes not yet handed to it.
struct ReportWriter {
  DosFile File;
  std::string Pending;
};

extern ReportWriter ReportFile;

void CreateReportFile();
void WriteReportLine(std::string_view text);
// Ends the line that stands at the end of ReportFile.Pending, for a line built there in place.
void EndReportLine();
// Writes what is pending, makes it durable and gives the file its name, replacing the old list.
void PublishReportFile();
// Closes an unpublished report file, which then vanishes; quiet.
void DropReportFile();

}  // namespace rostram
