#include "catalogue/catalogue.h"

#include <algorithm>

#include "areas/area_lists.h"
#include "areas/lookup.h"
#include "catalogue/calendar.h"
#include "config/config.h"
#include "datafiles/directory_files.h"
#include "lister/bypass.h"
#include "lister/report.h"
#include "lister/run_summary.h"
#include "listfile/listing_lines.h"
#include "listfile/report_file.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "recfile/record_file.h"

namespace rostram {

Catalogue TheCatalogue;

namespace {

constexpr std::string_view kScratchName = "CATALOG.$$$";
constexpr std::size_t kLineEnd = 2;

// The configuration is closed however the listing ends; the scratch file stays for the outputs.
struct ConfigGuard {
  ~ConfigGuard() { CloseConfig(); }
};

// One area as a run lists it: its section's count, its files into the scratch file. A directory
// that cannot be opened is left out and told at the end, as a run tells it.
void ListArea(std::int32_t ordinal, const std::vector<std::string>& bypass,
              std::vector<std::string>& visited) {
  const AreaRecord* rec = AreaByOrdinal(ordinal, kFileDirs);
  if (rec == nullptr) return;
  CatalogueArea area;
  area.Name = AreaName(*rec);
  area.Description = AreaDescription(*rec);
  visited.push_back(area.Name);
  if (!OpenDirectory(area.Name, CurrentDirectory)) {
    NoteForSummary("area " + area.Name +
                   " left out: " + DirectoryFailureWords(LastDirectoryFailure));
    return;
  }
  const ChangeMark before = TreeChangeMarkAtOpen();
  DirFileCount = TreeCount(CurrentDirectory.TreeFile);
  if (BypassLeavesOut(bypass, area.Name)) {
    CloseDirectory(CurrentDirectory);
    return;
  }
  area.EntryCount = DirFileCount;
  TheCatalogue.TotalFiles += DirFileCount;
  area.First = ReportBytesWritten();
  ListCountedTree(before);
  area.End = ReportBytesWritten();
  CloseDirectory(CurrentDirectory);
  TheCatalogue.Areas.push_back(std::move(area));
}

void CountArea(CatalogueArea& area) {
  std::int64_t newest = -1;
  CatalogueReader reader(area);
  CatalogueFile f;
  for (std::int64_t at = reader.Position(); reader.Next(f); at = reader.Position()) {
    if (area.Files > 0 && area.Files % kCatalogueRunFiles == 0) area.RunStarts.push_back(at);
    ++area.Files;
    area.Units += std::max<std::int32_t>(f.Size, 0);
    CalendarDate date;
    if (ReadCalendarDate(f.Date, date) && DateKey(date) > newest) {
      newest = DateKey(date);
      area.Newest = f.Date;
    }
  }
}

}  // namespace

void StartCatalogue() {
  DropReportFile();
  TheCatalogue = Catalogue{};
}

void ReadCatalogue() {
  StartCatalogue();
  StartReport();
  ConfigGuard config;
  if (!OpenConfig(kOpenConfigFile | kOpenNodesFile)) {
    WriteDiagnostic("could not open the configuration (CONFIG.SL2); nothing was exported");
    TellConfigLocations();
    StopProgram(1);
  }
  TheCatalogue.Made = Clock().GetDate();
  TheCatalogue.BbsName = ConfigBbsName();
  TheCatalogue.DateStyle = ConfigDateStyle();
  CreateReportScratch(kScratchName);
  ListedAs = ListingForm::kPackedFields;
  OpenFileDirectories();
  std::vector<std::string> bypass, visited;
  ReadBypassLines(bypass);
  for (std::int32_t i = 1; i <= FileDirCount; ++i) ListArea(i, bypass, visited);
  NoteWalkFindings(visited);
  FlushReportFile();
  ListedAs = ListingForm::kLines;
  for (CatalogueArea& area : TheCatalogue.Areas) CountArea(area);
}

CatalogueReader::CatalogueReader(std::int64_t first, std::int64_t end, std::size_t piece)
    : at_(first),
      end_(end),
      file_(ReportFile.File),
      buffer_(piece + kLongestPacked + kLineEnd + kLongestLine) {}

// At least `need` bytes of the area are in the buffer from used_, where the area has them.
bool CatalogueReader::Fill(std::size_t need) {
  if (size_ - used_ >= need) return true;
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(used_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(size_), buffer_.begin());
  size_ -= used_;
  used_ = 0;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
      end_ - at_, static_cast<std::int64_t>(buffer_.size() - kLongestLine - size_)));
  if (want > 0) {
    CheckIo(Files().Seek(file_, at_), "seek", kScratchName);
    std::size_t got = 0;
    CheckIo(Files().Read(file_, buffer_.data() + size_, want, got), "read", kScratchName);
    at_ += static_cast<std::int64_t>(got);
    size_ += got;
  }
  return size_ - used_ >= need;
}

// Each file is its packed fields (read beyond their end up to a line's length by the list's
// writer, for which the buffer keeps room beyond what it fills) and the line end the list's writer
// puts after every line.
bool CatalogueReader::Next(CatalogueFile& file) {
  if (!Fill(kPackedNumbers + 1)) return false;
  const std::uint8_t* p = buffer_.data() + used_;
  const std::size_t name = p[kPackedNumbers];
  if (!Fill(kPackedNumbers + 2 + name)) return false;
  p = buffer_.data() + used_;
  const std::size_t size = PackedFieldsSize(p);
  if (!Fill(size + kLineEnd)) return false;
  p = buffer_.data() + used_;
  file.Size = GetI32({p, 4}, 0);
  file.Date = PackedDate{p[4], p[5], p[6]};
  file.Downloads = GetI32({p + 7, 4}, 0);
  file.Packed = p;
  const auto* text = reinterpret_cast<const char*>(p);
  file.Name = std::string_view(text + kPackedNumbers + 1, name);
  file.Description =
      std::string_view(text + kPackedNumbers + 2 + name, size - kPackedNumbers - 2 - name);
  used_ += size + kLineEnd;
  return true;
}

}  // namespace rostram
