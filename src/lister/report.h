// The file list report, filelist.txt, and its per-file lines.
//
// filelist.txt is written under no name in the current directory and given its name only when
// it is complete, so a reader (the BBS offering the list for download) never sees half a list
// and a run that stops leaves the previous list as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafiles/directory_files.h"
#include "platform/files.h"

namespace rostram {

inline constexpr std::string_view kReportName = "filelist.txt";
inline constexpr std::string_view kBypassName = "bypass.dir";

// The report file and the bytes not yet handed to it.
struct ReportWriter {
  DosFile File;
  std::string Pending;
};

extern ReportWriter ReportFile;
// The line of bypass.dir read last, upper-cased.
extern std::string BypassLine;
// EntryCount of the directory being written, in full.
extern std::int32_t DirFileCount;
// Sum of DirFileCount over the directories written, in full.
extern std::int64_t TotalFiles;

// Puts the report's state back as at program start; an unpublished report file is dropped.
void StartReport();
void RunReport();
void ListTree(std::int32_t n);
// The line of one entry, without its line end.
std::string ListingLine(const FileEntry& entry);
// The same line, appended to out.
void AppendListingLine(const FileEntry& entry, std::string& out);

// The report file itself (checked I/O throughout).
void CreateReportFile();
void WriteReportLine(std::string_view text);
// The line of one entry and its line end, with no text of its own made on the way.
void WriteListingLine(const FileEntry& entry);
// Writes what is pending, makes it durable and gives the file its name, replacing the old list.
void PublishReportFile();
// Closes an unpublished report file, which then vanishes; quiet.
void DropReportFile();

}  // namespace rostram
