#include "lister/report.h"

#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "areas/catalogue.h"
#include "areas/lookup.h"
#include "config/config.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "platform/text_file.h"
#include "recfile/record_file.h"
#include "text/text.h"

namespace rostram {

ReportWriter ReportFile;
std::string BypassLine;
std::int32_t DirFileCount = 0;
std::int64_t TotalFiles = 0;

namespace {

// Large enough that writing the list costs next to no system calls per line.
constexpr std::size_t kReportChunk = 64 * 1024;
constexpr int kBypassPasses = 10;
constexpr std::size_t kLabelWidth = 12;
constexpr std::size_t kKilobyteWidth = 4;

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

void AppendNumber(std::string& out, std::int64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

void FlushReportFile() {
  if (ReportFile.Pending.empty()) return;
  std::size_t put = 0;
  DosCode code =
      Files().Write(ReportFile.File, ReportFile.Pending.data(), ReportFile.Pending.size(), put);
  ReportFile.Pending.clear();
  CheckIo(code, "write filelist.txt");
}

// A report file that was never published must not outlive a run that stops.
struct UnpublishedReportGuard {
  ~UnpublishedReportGuard() { DropReportFile(); }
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
      CheckIo(ReadTextLine(BypassFile, BypassLine), "read bypass.dir");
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

// The entries met so far in one walk. An entry is known by where it lies in the tree file, not
// by its number: record numbers wrap around in 32 bits, so a damaged link (negative, or beyond
// 2^32 bytes) can name an entry already met under another number. Entries at the usual places
// are marked in a bitmap that grows only to the furthest entry read; any other place is kept
// by address. Every mark follows a successful read, so the memory is bounded by the file.
class MetEntries {
 public:
  explicit MetEntries(const RecordFile& tree) : tree_(tree) {}

  bool Contains(std::int32_t n) const {
    std::uint32_t address = static_cast<std::uint32_t>(RecordAddress(tree_, n));
    std::size_t slot = 0;
    if (!Slot(address, slot)) return others_.count(address) != 0;
    return slot < slots_.size() && slots_[slot];
  }
  void Add(std::int32_t n) {
    std::uint32_t address = static_cast<std::uint32_t>(RecordAddress(tree_, n));
    std::size_t slot = 0;
    if (!Slot(address, slot)) {
      others_.insert(address);
      return;
    }
    if (slot >= slots_.size()) slots_.resize(slot + 1);
    slots_[slot] = true;
  }

 private:
  // A bitmap of 2 MB covers every tree file the BBS can write.
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 24;

  bool Slot(std::uint32_t address, std::size_t& slot) const {
    std::uint32_t base = static_cast<std::uint32_t>(tree_.DataOffset);
    if (tree_.RecordSize == 0 || address < base) return false;
    std::uint32_t from = address - base;
    if (from % tree_.RecordSize != 0) return false;
    slot = from / tree_.RecordSize;
    return slot < kMaxSlots;
  }

  const RecordFile& tree_;
  std::vector<bool> slots_;
  std::unordered_set<std::uint32_t> others_;
};

void ReportDamagedTree(bool& reported) {
  if (reported) return;
  reported = true;
  ConsoleBeginErrorLine();
  ConsoleWriteLine("Damaged file " + CurrentDirectory.TreeFile.File.Name +
                   ": a link leads back to an entry already listed; that branch is left out.");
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

void CreateReportFile() {
  DropReportFile();
  ReportFile.File = DosFile{};
  CheckIo(Files().CreateUnnamed(ReportFile.File, kReportName, Naming::kReplacesTarget),
          "create filelist.txt");
}

void WriteReportLine(std::string_view text) {
  ReportFile.Pending += text;
  ReportFile.Pending += "\r\n";
  if (ReportFile.Pending.size() >= kReportChunk) FlushReportFile();
}

void WriteListingLine(const FileEntry& entry) {
  AppendListingLine(entry, ReportFile.Pending);
  ReportFile.Pending += "\r\n";
  if (ReportFile.Pending.size() >= kReportChunk) FlushReportFile();
}

void PublishReportFile() {
  FlushReportFile();
  CheckIo(Files().Commit(ReportFile.File), "commit filelist.txt");
  CheckIo(Files().Publish(ReportFile.File, kReportName), "publish filelist.txt");
  CheckIo(Files().Close(ReportFile.File), "close filelist.txt");
}

void DropReportFile() {
  ReportFile.Pending.clear();
  if (IsOpen(ReportFile.File)) Files().Close(ReportFile.File);
}

std::string ListingLine(const FileEntry& entry) {
  std::string line;
  AppendListingLine(entry, line);
  return line;
}

// Built in place at the end of `out`: the report appends a million of these to its pending
// bytes, so the line is not made as a text of its own first.
void AppendListingLine(const FileEntry& entry, std::string& out) {
  const std::int32_t size = EntrySize(entry);
  const std::size_t start = out.size();
  out += EntryFileName(entry);
  out.resize(start + kLabelWidth, ' ');
  out += ' ';
  const std::size_t kilobytesAt = out.size();
  AppendNumber(out, size / 8);
  if (out.size() - kilobytesAt < kKilobyteWidth) {
    out.insert(kilobytesAt, kKilobyteWidth - (out.size() - kilobytesAt), ' ');
  }
  out += '.';
  AppendNumber(out, size % 8);
  out += "k  ";
  out += DateText(EntryDate(entry));
  out += "   ";
  AppendNumber(out, EntryDownloads(entry));
  out += "   ";
  out += EntryDescription(entry);
}

// In order: left subtree, the entry, right subtree. Only the entries whose left subtree is
// being listed wait on the stack, by record number; each is read again when its turn comes,
// since the deeper levels have overwritten the one entry buffer. The right subtree needs no
// stack level, so a chain to the right costs none and a chain to the left one number per entry.
void ListTree(std::int32_t n) {
  FileEntry entry{};
  std::vector<std::int32_t> waiting;
  MetEntries met(CurrentDirectory.TreeFile);
  bool damageReported = false;
  auto follow = [&](std::int32_t link) -> std::int32_t {
    if (link != 0 && met.Contains(link)) {
      ReportDamagedTree(damageReported);
      return 0;
    }
    return link;
  };

  for (;;) {
    while (n != 0) {
      ReadFileEntry(n, entry);
      met.Add(n);
      std::int32_t left = follow(EntryLeft(entry));
      if (left != 0) {
        waiting.push_back(n);
        n = left;
        continue;
      }
      WriteListingLine(entry);
      n = follow(EntryRight(entry));
    }
    if (waiting.empty()) return;
    n = waiting.back();
    waiting.pop_back();
    ReadFileEntry(n, entry);
    WriteListingLine(entry);
    n = follow(EntryRight(entry));
  }
}

void RunReport() {
  StartReport();
  if (!OpenConfig(kOpenConfigFile | kOpenNodesFile)) {
    ConsoleWriteLine("Could not open CONFIG File!");
    return;
  }
  const DosDate date = Clock().GetDate();
  const std::string bbsName = ConfigBbsName();
  UnpublishedReportGuard guard;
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
