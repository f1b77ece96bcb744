// The report file, filelist.txt, as it is written: checked I/O throughout.
//
// It is written under no name in the current directory and given its name only when it is
// complete, so a reader (the BBS offering the list for download) never sees half a list and a
// run that stops leaves the previous list as it was. Lines gather in memory and reach the file
// in large pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace rostram {

inline constexpr std::string_view kReportName = "filelist.txt";

// The report file and the bytes not yet handed to it.
struct ReportWriter {
  DosFile File;
  std::unique_ptr<char[]> Buffer;  // made at the first line; kept from run to run
  std::size_t Used = 0;
  // The other names (hard links) of the filelist.txt it replaces: they keep the old list.
  std::uint32_t OtherNames = 0;
};

extern ReportWriter ReportFile;

// The most a line built in place may take (ReportLineRoom).
inline constexpr std::size_t kLargestLineInPlace = 4096;

// Whether the list can be replaced is settled here, before any directory is walked: a
// filelist.txt that is a directory, or a directory this user cannot write, is the run-time
// error of the create.
void CreateReportFile();
// The report's lines go to a scratch file of that name instead, made unnamed in the current
// directory and never published: a program that publishes the catalogue in other forms lists
// every area there and reads it back. It goes when it is dropped.
void CreateReportScratch(std::string_view name);
// The bytes of lines written so far, those pending included.
std::int64_t ReportBytesWritten();
// Hands every pending byte to the file.
void FlushReportFile();
// What a sysop is told of a filelist.txt with `otherNames` other hard links.
std::string OtherNamesWords(std::uint32_t otherNames);
void WriteReportLine(std::string_view text);
// Room at the end of the pending bytes for a line of up to `bytes` characters (at most
// kLargestLineInPlace), written there in place; EndReportLineAt takes the end of what was
// written, ends the line and passes the bytes on when enough have gathered.
char* ReportLineRoom(std::size_t bytes);
void EndReportLineAt(char* end);
// Writes what is pending, makes it durable and gives the file its name, replacing the old list.
void PublishReportFile();
// Closes an unpublished report file, which then vanishes; quiet.
void DropReportFile();

}  // namespace rostram
