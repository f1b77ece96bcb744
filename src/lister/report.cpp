#include "lister/report.h"

#include <string>

#include "areas/catalogue.h"
#include "areas/lookup.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/listing.h"
#include "lister/report_file.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "platform/text_file.h"
#include "recfile/record_file.h"
#include "text/text.h"

namespace rostram {

std::string BypassLine;
std::int32_t DirFileCount = 0;
std::int64_t TotalFiles = 0;

namespace {

constexpr int kBypassPasses = 10;

TextFile BypassFile;

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const std::string kStarLine = Repeat("*", 69) + " ";
const std::string kRuleLine = Repeat("\xC4", 69) + " ";
const std::string kColumnRule = Repeat("- ", 35);
const std::string kHyphenLine = Repeat("-", 69);

// Text followed by blanks, cut to the width.
std::string Field(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// A run that stops gives back what the report opened, as its normal end does: a report file
// that was never published vanishes, and bypass.dir and the configuration files are closed.
// The process may go on to another run (a test, the fuzz target), and a stopped run's
// descriptors would otherwise stay open for the life of the process.
struct ReportFilesGuard {
  ~ReportFilesGuard() {
    DropReportFile();
    CloseTextFile(BypassFile);
    CloseConfig();
  }
};

void WriteHeader(const DosDate& date, const std::string& bbsName) {
  WriteReportLine("");
  WriteReportLine(kStarLine);
  WriteReportLine("              Files on " + bbsName + " as of " + std::to_string(date.Month) +
                  "/" + std::to_string(date.Day) + "/" + std::to_string(date.Year));
  WriteReportLine("            Searchlight  Catalogger By  Quillmoor");
  WriteReportLine(kStarLine);
  WriteReportLine("");
}

void WriteSectionHead(const std::string& label, const std::string& description) {
  WriteReportLine("");
  WriteReportLine(kRuleLine);
  WriteReportLine("    Directory Name -> " + label + " File Count " + std::to_string(DirFileCount));
  WriteReportLine("    Discription    -> " + description);
  WriteReportLine(kRuleLine);
  WriteReportLine("   File         Size    Date    Dl   Discription");
  WriteReportLine(kColumnRule);
}

void WriteTotals(const std::string& bbsName) {
  WriteReportLine("");
  WriteReportLine(kHyphenLine);
  WriteReportLine("           Total files on " + bbsName + " = " + std::to_string(TotalFiles));
  WriteReportLine(kHyphenLine);
}

// Reads bypass.dir anew for this directory; true when one of its first ten lines names it.
bool BypassNames(const std::string& name) {
  BypassLine.clear();
  CloseTextFile(BypassFile);
  if (OpenTextFile(BypassFile, kBypassName) != kDosOk) {
    ConsoleWriteLine("Bypass.dir not found - All directories will be processed.");
    return false;
  }
  for (int pass = 1; pass <= kBypassPasses; ++pass) {
    if (pass == 1 || BypassLine != name) {
      CheckIo(ReadTextLine(BypassFile, BypassLine), "read", kBypassName);
    }
    UpcaseText(BypassLine);
    if (BypassLine != name && !BypassLine.empty()) {
      ConsoleWrite(BypassLine);
      ConsoleWrite(" Directory not processed");
      ConsoleEndLine();
    }
  }
  CloseTextFile(BypassFile);
  return BypassLine == name;
}

void ProcessDirectory(std::int32_t ordinal) {
  const AreaRecord* rec = AreaByOrdinal(ordinal, kFileDirs);
  if (rec == nullptr) return;
  const std::string name = AreaName(*rec);
  const std::string description = AreaDescription(*rec);
  if (!OpenDirectory(name, CurrentDirectory)) return;

  ConsoleClear();
  ConsoleWriteLine("Stand By processing directories");
  DirFileCount = TreeCount(CurrentDirectory.TreeFile);
  const std::string label = Field(name, kLabelWidth);

  // A skipped directory stays open: the next OpenDirectory or the shut-down handler closes it.
  if (BypassNames(name)) return;

  ConsoleGoTo(1, 1);
  ConsoleWrite("Processing " + label + " Directory");
  WriteSectionHead(label, description);
  TotalFiles += DirFileCount;
  ListTree(DirectoryRoot());
  CloseDirectory(CurrentDirectory);
}

}  // namespace

void StartReport() {
  DropReportFile();
  CloseTextFile(BypassFile);
  BypassFile = TextFile{};
  BypassLine.clear();
  DirFileCount = 0;
  TotalFiles = 0;
}

void RunReport() {
  StartReport();
  ReportFilesGuard guard;
  // No list can be made without the configuration: a failure, told as one.
  if (!OpenConfig(kOpenConfigFile | kOpenNodesFile)) {
    ConsoleWriteLine("Could not open CONFIG File!");
    TellConfigPlaces();
    StopProgram(1);
  }
  const DosDate date = Clock().GetDate();
  const std::string bbsName = ConfigBbsName();
  CreateReportFile();
  WriteHeader(date, bbsName);

  OpenCatalogue(kFileDirs, "");
  for (std::int32_t i = 1; i <= FileDirCount; ++i) ProcessDirectory(i);

  WriteTotals(bbsName);
  PublishReportFile();
  CloseConfig();
  ConsoleGoTo(1, 15);
  ConsoleWriteLine("fileList.txt was made in the directory you ran this program");
}

}  // namespace rostram
