#include "lister/report.h"

#include <string>
#include <vector>

#include "areas/catalogue.h"
#include "areas/lookup.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/bypass.h"
#include "lister/listing.h"
#include "lister/run_summary.h"
#include "listfile/listing_lines.h"
#include "listfile/report_file.h"
#include "listfile/report_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "platform/text_file.h"
#include "recfile/block_io.h"
#include "recfile/damage_record.h"
#include "recfile/record_file.h"
#include "text/text.h"

namespace rostram {

std::string BypassLine;
std::int32_t DirFileCount = 0;
std::int64_t TotalFiles = 0;

namespace {

TextFile BypassFile;

// The name of every area the report visited, in ordinal order, for the lines of bypass.dir
// that name none of them.
std::vector<std::string> VisitedAreas;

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

void WriteLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteReportLine(line);
}

// Reads bypass.dir anew for this directory; true when one of its first ten lines names it.
bool BypassNames(const std::string& name) {
  BypassLine.clear();
  CloseTextFile(BypassFile);
  if (OpenTextFile(BypassFile, kBypassName) != kDosOk) {
    ConsoleWriteLine("Bypass.dir not found - All directories will be processed.");
    return false;
  }
  for (int pass = 1; pass <= kBypassLinesRead; ++pass) {
    if (pass == 1 || BypassLine != name) {
      CheckIo(ReadTextLine(BypassFile, BypassLine), "read", kBypassName);
    }
    const bool names = BypassLineNames(BypassLine, name);
    UpcaseText(BypassLine);
    if (!names && !BypassLine.empty()) {
      ConsoleWrite(ShownText(BypassLine));
      ConsoleWrite(" Directory not processed");
      ConsoleEndLine();
    }
  }
  CloseTextFile(BypassFile);
  return BypassLineNames(BypassLine, name);
}

}  // namespace

ChangeMark TreeChangeMarkAtOpen() {
  return CurrentDirectory.TreeFile.File.Change;
}

ChangeMark TreeChangeMark() {
  ChangeMark mark;
  if (Files().LookAtChange(CurrentDirectory.TreeFile.File, mark) != kDosOk) mark = ChangeMark{};
  return mark;
}

// A tree whose EntryCount differs from the entries its walk finds is damaged: the section head
// shows the count, the list the entries. A node that wrote the file meanwhile (an upload is
// linked into the tree before it is counted) may part them for a moment, so only a file that
// neither the mark of its last change nor its count shows written since the count was read is
// told; damage that lasts is told by the next run.
void ListCountedTree(const ChangeMark& before) {
  const std::int32_t listed = ListTree(DirectoryRoot());
  if (listed == DirFileCount || !before.Known) return;
  const ChangeMark after = TreeChangeMark();
  if (!after.Known || after.Nanoseconds != before.Nanoseconds) return;
  if (TreeCount(CurrentDirectory.TreeFile) != DirFileCount) return;
  const char* files = DirFileCount == 1 ? " file" : " files";
  NoteDamagedFile(CurrentDirectory.TreeFile.File,
                  "its EntryCount says " + std::to_string(DirFileCount) + files +
                      ", but a walk of its tree finds " + std::to_string(listed));
}

namespace {

void ProcessDirectory(std::int32_t ordinal) {
  const AreaRecord* rec = AreaByOrdinal(ordinal, kFileDirs);
  if (rec == nullptr) return;
  const std::string name = AreaName(*rec);
  const std::string description = AreaDescription(*rec);
  VisitedAreas.push_back(name);
  if (!OpenDirectory(name, CurrentDirectory)) {
    NoteForSummary("area " + name + " left out: " + DirectoryFailureWords(LastDirectoryFailure));
    return;
  }

  ConsoleClear();
  ConsoleWriteLine("Stand By processing directories");
  const ChangeMark before = TreeChangeMarkAtOpen();
  DirFileCount = TreeCount(CurrentDirectory.TreeFile);
  const std::string label = Field(name, kLabelWidth);

  // A skipped directory stays open: the next OpenDirectory or the shut-down handler closes it.
  if (BypassNames(name)) return;

  ConsoleGoTo(1, 1);
  ConsoleWrite("Processing " + ShownText(label) + " Directory");
  WriteLines(SectionHeadLines(label, description, DirFileCount));
  TotalFiles += DirFileCount;
  ListCountedTree(before);
  CloseDirectory(CurrentDirectory);
}

const std::string kListWords = "the list of file directories ";

}  // namespace

// A catalogue that is not there means a BBS without file directories, and the list is made
// without any. One that is there but cannot be opened, or whose index has no room, stops the
// run: a list without directories would pass a failure off as success and replace a good one.
void OpenFileDirectories() {
  if (OpenCatalogue(kFileDirs, "")) return;
  const CatalogueFailure& failure = LastCatalogueFailure(kFileDirs);
  if (CatalogueAbsent(failure)) {
    NoteForSummary(kListWords + CatalogueFailureWords(failure) +
                   "; the BBS has no file directories to list");
    return;
  }
  DosFile list;
  AssignName(list, {failure.List, NameOrigin::kData});
  ReportFileError(list, FileOperation::Open, failure.Code);
  WriteDiagnostic(kListWords + CatalogueFailureWords(failure) +
                  "; the previous filelist.txt is kept");
  StopProgram(2);
}

namespace {

void NoteBypassMisses(const std::vector<std::string>& visited) {
  std::vector<std::string> lines;
  if (ReadBypassLines(lines) != kDosOk) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string miss = BypassLineMiss(lines[i], visited);
    if (miss.empty()) continue;
    NoteForSummary(std::string(kBypassName) + " line " + std::to_string(i + 1) + " \"" + lines[i] +
                   "\" names no area: " + miss);
  }
}

}  // namespace

void NoteWalkFindings(const std::vector<std::string>& visited) {
  for (const std::string& name : LastIndexWalk(kFileDirs).Beyond) {
    NoteForSummary("area " + name + " left out: " + kListWords +
                   "holds more areas than its EntryCount makes room for");
  }
  for (const DamagedFile& file : DamagedFiles()) NoteForSummary(DamagedFileWords(file));
  NoteBypassMisses(visited);
  if (ReportFile.OtherNames > 0) NoteForSummary(OtherNamesWords(ReportFile.OtherNames));
}

void StartReport() {
  DropReportFile();
  StartListingLines();
  CloseTextFile(BypassFile);
  BypassFile = TextFile{};
  BypassLine.clear();
  DirFileCount = 0;
  TotalFiles = 0;
  VisitedAreas.clear();
  StartRunSummary();
}

void RunReport() {
  StartReport();
  ReportFilesGuard guard;
  // No list can be made without the configuration: a failure, told as one.
  if (!OpenConfig(kOpenConfigFile | kOpenNodesFile)) {
    ConsoleWriteLine("Could not open CONFIG File!");
    TellConfigLocations();
    StopProgram(1);
  }
  const DosDate date = Clock().GetDate();
  const std::string bbsName = ConfigBbsName();
  CreateReportFile();
  WriteLines(HeaderLines(date, bbsName));

  OpenFileDirectories();
  for (std::int32_t i = 1; i <= FileDirCount; ++i) ProcessDirectory(i);
  NoteWalkFindings(VisitedAreas);

  WriteLines(TotalLines(bbsName, TotalFiles));
  PublishReportFile();
  NoteListMade();
  CloseConfig();
  ConsoleGoTo(1, 15);
  ConsoleWriteLine("fileList.txt was made in the directory you ran this program");
}

}  // namespace rostram
