#include "areas/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "areas/filter.h"
#include "areas/index_entry.h"
#include "config/config.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/heap.h"
#include "platform/host_place.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/damage_record.h"
#include "recfile/locking.h"
#include "recfile/tree_walk_guard.h"
#include "text/text.h"
#include "vmem/swap_file.h"
#include "vmem/transfer.h"

namespace rostram {

namespace {

ExitHandler SavedExit = nullptr;

// True while the kind's cache file holds this run's index (loaded from it or written to it).
// Only such a cache may have its time stamp moved at close: moving the stamp of a cache that
// could not be rewritten would make a stale index look current to the next run.
std::array<bool, 3> CacheIsOurs{};

// What the last walk of each kind's tree met: an index built from a damaged list is never
// kept as the cache, so every run meets the damage again and says so; a cache would hide it.
std::array<IndexWalk, 3> Walks{};
std::array<CatalogueFailure, 3> Failures{};
std::array<CacheFacts, 3> Caches{};

// 65520 bytes is the largest single heap block; 4096 bytes of heap are left free.
constexpr std::int32_t kLargestHeapBlock = 65520;
constexpr std::int32_t kHeapLeftFree = 4096;

const char* ListName(AreaKind kind) {
  return kind == kSubboards ? "SUBBOARD.SL2" : "FILEDIR.SL2";
}

const char* CacheName(AreaKind kind) {
  return kind == kSubboards ? "SUBBOARD.SQX" : "FILEDIR.SQX";
}

std::string CachePath(AreaKind kind) {
  return DataFileName(CacheName(kind));
}

void NameCacheFile(DosFile& f, AreaKind kind) {
  AssignName(f, {CachePath(kind), NameOrigin::kData});
}

std::uint32_t FileStamp(DosFile& f) {
  std::uint32_t stamp = 0;
  CheckIo(Files().GetStamp(f, stamp), "get time stamp of", f.Name);
  return stamp;
}

// The cache file of one save or load; closed on every way out, so a stop part-way leaks no
// handle (and an unnamed new cache simply vanishes).
struct CacheFile {
  DosFile File;
  ~CacheFile() {
    if (IsOpen(File)) Files().Close(File);
  }
  void Close() { CheckIo(Files().Close(File), "close", File.Name); }
};

// A cache read or write of `count` bytes: false when the transfer failed or fell short.
bool ReadCacheBytes(DosFile& f, std::vector<std::uint8_t>& buffer, std::size_t count) {
  std::size_t got = 0;
  return Files().Read(f, buffer.data(), count, got) == kDosOk && got == count;
}

void WriteCacheBytes(DosFile& f, const std::vector<std::uint8_t>& buffer, std::size_t count) {
  std::size_t put = 0;
  DosCode code = Files().Write(f, buffer.data(), count, put);
  if (code == kDosOk && put < count) code = kShortWrite;
  CheckIo(code, "write", f.Name);
}

// A cache is only as good as its binary search: names out of order make it stale.
bool NamesInOrder(const std::vector<std::uint8_t>& buffer, std::uint16_t count,
                  std::string& previous, bool& first) {
  for (std::uint16_t i = 0; i < count; ++i) {
    AreaIndexEntry entry{};
    std::copy_n(buffer.begin() + std::size_t{i} * kIndexEntrySize, entry.size(), entry.begin());
    std::string name = IndexEntryName(entry);
    if (!first && CompareNames(name, previous) == kOrdersBefore) return false;
    first = false;
    previous = std::move(name);
  }
  return true;
}

void CatalogueExit();

void CatalogueInit() {
  for (AreaKind kind : {kSubboards, kFileDirs}) {
    AreaCatalogue& cat = Catalogues[kind];
    InitRecordFile(cat.List);
    cat.Index = 0;
    cat.IndexCount = 0;
    cat.Changed = false;
  }
  SavedExit = CurrentExitHandler();
  SetExitHandler(CatalogueExit);
  CachedOrdinal = 0;
  CachedKind = 0;
  CatalogueReady = true;
}

void CatalogueExit() {
  SetExitHandler(SavedExit);
  if (!CatalogueReady) return;
  CloseCatalogue(kSubboards);
  CloseCatalogue(kFileDirs);
}

// The walk keeps one record buffer and one entry buffer for all levels; each level holds only
// its own record number, on a stack of its own, so a list linked as one long chain cannot
// exhaust the program's stack.
struct WalkLevel {
  std::int32_t Record;
  bool LeftDone;
};

// The in-order walk of the kind's tree from root: visit(record, recNo, n) for the n-th area
// met, in name order. Gives the number of areas met. The walk meets no area twice: a link back
// to one already met is not followed (and told, once per walk). A link beyond the end of the
// list is still read, and fails as every read beyond the end does.
template <typename Visit>
std::int32_t WalkAreas(AreaKind kind, std::int32_t root, Visit visit) {
  AreaCatalogue& cat = Catalogues[kind];
  AreaRecord record{};
  std::int32_t n = 0;
  if (root == 0) return n;
  TreeWalkGuard guard(cat.List);
  std::vector<WalkLevel> stack;
  if (guard.MayFollow(root)) stack.push_back({root, false});
  while (!stack.empty()) {
    WalkLevel& level = stack.back();
    std::int32_t r = level.Record;
    ReadRecord(cat.List, r, record.data(), record.size());
    if (!level.LeftDone) {
      level.LeftDone = true;
      std::int32_t left = GetI32(record, area_field::kLeft);
      if (left != 0 && guard.MayFollow(left)) {
        stack.push_back({left, false});
        continue;
      }
    }
    visit(record, r, ++n);
    // The right subtree takes this level's place: a chain to the right does not deepen.
    stack.pop_back();
    std::int32_t right = GetI32(record, area_field::kRight);
    if (right != 0 && guard.MayFollow(right)) stack.push_back({right, false});
  }
  if (guard.MetLinkBack()) Walks[kind].Damaged = true;
  return n;
}

// Walks the tree from root into the index; gives the number of areas walked.
std::int32_t BuildIndex(AreaKind kind, std::int32_t root) {
  AreaCatalogue& cat = Catalogues[kind];
  return WalkAreas(kind, root, [&](const AreaRecord& record, std::int32_t r, std::int32_t n) {
    if (n > cat.IndexCount) Walks[kind].Beyond.push_back(AreaName(record));
    WriteIndexEntry(cat.Index, n, IndexEntryOf(record, static_cast<std::uint16_t>(r)));
  });
}

void SaveIndex(AreaKind kind) {
  AreaCatalogue& cat = Catalogues[kind];
  const std::string text = CachePath(kind);
  const DosName name(text, NameOrigin::kData);
  // The new cache is written without a name and published whole, so a run that stops
  // part-way leaves the old cache as it was.
  CacheFile cache;
  if (Files().CreateUnnamed(cache.File, name, Naming::kReplacesEntry) != kDosOk) return;
  std::int32_t room = 0;
  std::vector<std::uint8_t> buffer = TransferBuffer(kIndexEntrySize, room);
  std::uint32_t count = cat.IndexCount;
  std::uint32_t i = 1;
  // With no entries this is one empty transfer, which leaves an empty cache file.
  do {
    std::uint16_t chunk =
        MinWord(static_cast<std::uint16_t>(room), static_cast<std::uint16_t>(count - i + 1));
    std::size_t bytes = std::size_t{chunk} * kIndexEntrySize;
    ReadVArray(cat.Index, buffer.data(), static_cast<std::int32_t>((i - 1) * kIndexEntrySize + 1),
               static_cast<std::uint16_t>(bytes));
    WriteCacheBytes(cache.File, buffer, bytes);
    if (chunk == 0) break;
    i += chunk;
  } while (i <= count);
  buffer = {};
  CommitFile(cache.File);
  if (Files().Publish(cache.File, name) != kDosOk) return;
  cat.CacheTime = FileStamp(cache.File);
  cache.Close();
  CacheIsOurs[kind] = true;
}

// Why the cache is not used; always false.
bool CacheRefused(AreaKind kind, CacheUse why, DosCode code = kDosOk) {
  Caches[kind].Use = why;
  Caches[kind].Code = code;
  return false;
}

// False when the cache could not be used (unreadable or stale), and why.
bool LoadIndex(AreaKind kind) {
  AreaCatalogue& cat = Catalogues[kind];
  CacheFile cache;
  NameCacheFile(cache.File, kind);
  if (DosCode code = Files().Open(cache.File, OpenMode); code != kDosOk) {
    return CacheRefused(kind, CacheUse::kNotOpened, code);
  }
  std::int32_t room = 0;
  std::vector<std::uint8_t> buffer = TransferBuffer(kIndexEntrySize, room);
  std::int64_t size = 0;
  if (Files().SeekEnd(cache.File, size) != kDosOk || Files().Seek(cache.File, 0) != kDosOk)
    return CacheRefused(kind, CacheUse::kUnreadable);
  // A cache of another number of entries than the tree holds is stale.
  Caches[kind].Entries = size / static_cast<std::int64_t>(kIndexEntrySize);
  if (Caches[kind].Entries != cat.IndexCount) return CacheRefused(kind, CacheUse::kOtherCount);
  std::string previous;
  bool first = true;
  std::uint32_t count = cat.IndexCount;
  for (std::uint32_t i = 1; i <= count;) {
    std::uint16_t chunk =
        MinWord(static_cast<std::uint16_t>(room), static_cast<std::uint16_t>(count - i + 1));
    std::size_t bytes = std::size_t{chunk} * kIndexEntrySize;
    if (!ReadCacheBytes(cache.File, buffer, bytes))
      return CacheRefused(kind, CacheUse::kUnreadable);
    if (!NamesInOrder(buffer, chunk, previous, first)) {
      return CacheRefused(kind, CacheUse::kOutOfOrder);
    }
    WriteVArray(cat.Index, buffer.data(), static_cast<std::int32_t>((i - 1) * kIndexEntrySize + 1),
                static_cast<std::uint16_t>(bytes));
    i += chunk;
  }
  cat.CacheTime = FileStamp(cache.File);
  cache.Close();
  CacheIsOurs[kind] = true;
  Caches[kind].Use = CacheUse::kLoaded;
  return true;
}

void NoteFailure(AreaKind kind, CatalogueMiss what, DosCode code) {
  Failures[kind] = CatalogueFailure{what, code, Catalogues[kind].List.File.Name};
}

bool OpenList(AreaKind kind) {
  AreaCatalogue& cat = Catalogues[kind];
  InitRecordFile(cat.List);
  AssignRecordFile(cat.List, {DataFileName(ListName(kind)), NameOrigin::kData});
  if (OpenRecordFile(cat.List)) return true;
  NoteFailure(kind, CatalogueMiss::kListNotOpened, LastIoError);
  return false;
}

// Room for as many entries as the tree counts. An index without storage would answer every
// lookup with whatever a read of nothing leaves behind: without it the open has failed.
bool AllocateIndex(AreaKind kind) {
  AreaCatalogue& cat = Catalogues[kind];
  cat.IndexCount = static_cast<std::uint16_t>(TreeCount(cat.List));
  cat.Index = AllocateVArray(IndexBytes(cat.IndexCount));
  if (cat.Index == 0) {
    NoteFailure(kind, CatalogueMiss::kNoIndexRoom, SwapFileFailure());
    CloseRecordFile(cat.List);
    cat.IndexCount = 0;
    return false;
  }
  SetAreaCount(kind, cat.IndexCount);
  return true;
}

// The cache is found and not older than its list; else why not.
bool CacheIsCurrent(AreaKind kind) {
  std::uint32_t listTime = FileStamp(Catalogues[kind].List.File);
  FoundFile found;
  DosCode search = Files().FindFirst({CachePath(kind), NameOrigin::kData}, kFindPlainFiles, found);
  if (search != kDosOk) return CacheRefused(kind, CacheUse::kMissing, search);
  if (listTime > found.Stamp) return CacheRefused(kind, CacheUse::kOlderThanList);
  return true;
}

// A damaged tree yields fewer areas than its count; the entries behind them would be
// undefined, so the index ends at the last area walked. More areas than the count makes room
// for are missing from the report, and only the operator can repair the list.
void FitIndexToWalk(AreaKind kind, std::int32_t walked) {
  AreaCatalogue& cat = Catalogues[kind];
  if (walked < cat.IndexCount) {
    Walks[kind].Damaged = true;
    NoteDamagedFile(cat.List.File, "its EntryCount says " + std::to_string(cat.IndexCount) +
                                       " areas, but a walk of its tree finds " +
                                       std::to_string(walked));
    ShrinkVArray(cat.Index, IndexBytes(cat.IndexCount - walked));
    cat.IndexCount = static_cast<std::uint16_t>(walked);
    SetAreaCount(kind, walked);
  }
  if (walked > cat.IndexCount) {
    Walks[kind].Damaged = true;
    ReportDamagedTree(cat.List.File,
                      std::to_string(walked) + " areas, but its EntryCount makes room for " +
                          std::to_string(cat.IndexCount) + "; the rest are left out");
  }
}

void RebuildIndex(AreaKind kind) {
  ConsoleWrite("Please wait");
  Walks[kind].Walked = true;
  Walks[kind].Areas = BuildIndex(kind, TreeRoot(Catalogues[kind].List));
  FitIndexToWalk(kind, Walks[kind].Areas);
  if (!Walks[kind].Damaged) SaveIndex(kind);
}

}  // namespace

std::vector<std::uint8_t> TransferBuffer(std::uint16_t recordSize, std::int32_t& entries) {
  std::int32_t room = MinLong(LargestFreeBlock() - kHeapLeftFree, kLargestHeapBlock);
  entries = room / recordSize;
  // With no room for a single record no transfer could ever move on: that is heap exhaustion.
  if (entries <= 0) RunTimeError(kHeapOverflow, "allocate index transfer buffer");
  return std::vector<std::uint8_t>(static_cast<std::size_t>(entries) * recordSize);
}

bool OpenCatalogue(AreaKind kind, std::string_view filterName) {
  if (!CatalogueReady) CatalogueInit();
  CloseCatalogue(kind);
  Failures[kind] = CatalogueFailure{};
  Walks[kind] = IndexWalk{};
  Caches[kind] = CacheFacts{};
  Caches[kind].Name = CachePath(kind);
  if (!OpenList(kind) || !AllocateIndex(kind)) return false;
  if (!CacheIsCurrent(kind) || !LoadIndex(kind)) RebuildIndex(kind);
  if (!filterName.empty()) ApplyFilter(filterName, kind);
  return true;
}

void CloseCatalogue(AreaKind kind) {
  AreaCatalogue& cat = Catalogues[kind];
  if (cat.List.IsOpen) {
    CommitFile(cat.List.File);
    std::uint32_t listTime = FileStamp(cat.List.File);
    CloseRecordFile(cat.List);
    if (listTime > cat.CacheTime && !cat.Changed && CacheIsOurs[kind]) {
      CacheFile cache;
      NameCacheFile(cache.File, kind);
      if (Files().Open(cache.File, OpenMode) == kDosOk) {
        Files().SetStamp(cache.File, listTime);
        cache.Close();
      }
    }
  }
  if (cat.Changed && !Walks[kind].Damaged) SaveIndex(kind);
  if (cat.Index != 0) FreeVArray(cat.Index);
  cat.Index = 0;
  cat.IndexCount = 0;
  cat.Changed = false;
  CachedKind = 0;
  CacheIsOurs[kind] = false;
}

void ResetCatalogue() {
  for (AreaCatalogue& cat : Catalogues) {
    // A test that stopped part-way may have left a list open.
    if (cat.List.IsOpen && IsOpen(cat.List.File)) Files().Close(cat.List.File);
    cat = AreaCatalogue{};
  }
  CatalogueReady = false;
  SubboardCount = 0;
  FileDirCount = 0;
  AreaBuffer.fill(0);
  CachedKind = 0;
  CachedOrdinal = 0;
  SavedExit = nullptr;
  CacheIsOurs.fill(false);
  Walks.fill(IndexWalk{});
  Failures.fill(CatalogueFailure{});
  Caches.fill(CacheFacts{});
}

const CatalogueFailure& LastCatalogueFailure(AreaKind kind) {
  return Failures[kind];
}

bool CatalogueAbsent(const CatalogueFailure& failure) {
  return failure.What == CatalogueMiss::kListNotOpened &&
         (failure.Code == kFileNotFound || failure.Code == kPathNotFound);
}

std::string CatalogueFailureWords(const CatalogueFailure& failure) {
  const HostPlace place = PlaceOf({failure.List, NameOrigin::kData});
  const std::string list = PlaceText(failure.List, place);
  if (failure.What == CatalogueMiss::kNoIndexRoom) {
    return list + ": no room for its index: the swap file " + kSwapFileName +
           " cannot be made in the current directory: " + std::string(DosCodeText(failure.Code));
  }
  return list + ": " + RefusalReason(failure.Code, place);
}

const IndexWalk& LastIndexWalk(AreaKind kind) {
  return Walks[kind];
}

std::int32_t AreasByWalk(AreaKind kind) {
  return WalkAreas(kind, TreeRoot(Catalogues[kind].List),
                   [](const AreaRecord&, std::int32_t, std::int32_t) {});
}

const CacheFacts& LastCacheFacts(AreaKind kind) {
  return Caches[kind];
}

std::string CacheFactsWords(const CacheFacts& cache) {
  switch (cache.Use) {
    case CacheUse::kNone:
      break;
    case CacheUse::kLoaded:
      return "fresh: the index is read from it";
    case CacheUse::kMissing:
      return "missing: the list's tree is walked and the cache written";
    case CacheUse::kOlderThanList:
      return "stale, older than its list: the tree is walked and the cache written again";
    case CacheUse::kNotOpened:
      return "stale, it cannot be opened (" + std::string(DosCodeText(cache.Code)) +
             "): the tree is walked";
    case CacheUse::kOtherCount:
      return "stale, it holds " + std::to_string(cache.Entries) +
             " entries for another number of areas: the tree is walked and the cache written "
             "again";
    case CacheUse::kOutOfOrder:
      return "stale, its names are out of order: the tree is walked and the cache written again";
    case CacheUse::kUnreadable:
      return "stale, it cannot be read whole: the tree is walked and the cache written again";
  }
  return "not looked at";
}

}  // namespace rostram
