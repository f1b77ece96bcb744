// The report file, filelist.txt, as it is written: checked I/O throughout.
//
// It is written under no name in the current directory and given its name only when it is
// complete, so a reader (the BBS offering the list for download) never sees half a list and a
// run that stops leaves the previous list as it was. Lines gather in memory and reach the file
// in large pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

inline constexpr std::string_view kReportName = "filelist.txt";

// The report file and the bytes not yet handed to it.
struct ReportWriter {
  DosFile File;
  std::string Pending;
  // The other names (hard links) of the filelist.txt it replaces: they keep the old list.
  std::uint32_t OtherNames = 0;
};

extern ReportWriter ReportFile;

// Whether the list can be replaced is settled here, before any directory is walked: a
// filelist.txt that is a directory, or a directory this user cannot write, is the run-time
// error of the create.
void CreateReportFile();
// What a sysop is told of a filelist.txt with `otherNames` other hard links.
std::string OtherNamesWords(std::uint32_t otherNames);
void WriteReportLine(std::string_view text);
// Ends the line that stands at the end of ReportFile.Pending, for a line built there in place.
void EndReportLine();
// Writes what is pending, makes it durable and gives the file its name, replacing the old list.
void PublishReportFile();
// Closes an unpublished report file, which then vanishes; quiet.
void DropReportFile();

}  // namespace rostram
