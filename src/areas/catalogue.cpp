#include "areas/catalogue.h"

#include <array>
#include <cstdint>
#include <vector>

#include "areas/filter.h"
#include "areas/index_cache.h"
#include "areas/index_entry.h"
#include "config/config.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/heap.h"
#include "platform/host_mapping.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/damage_record.h"
#include "recfile/locking.h"
#include "recfile/tree_walk_guard.h"
#include "text/text.h"
#include "vmem/swap_file.h"

namespace rostram {

namespace {

ExitHandler SavedExit = nullptr;

// What the last walk of each kind's tree met: an index built from a damaged list is never
// kept as the cache, so every run meets the damage again and says so; a cache would hide it.
std::array<IndexWalk, 3> Walks{};
std::array<CatalogueFailure, 3> Failures{};

// 65520 bytes is the largest single heap block; 4096 bytes of heap are left free.
constexpr std::int32_t kLargestHeapBlock = 65520;
constexpr std::int32_t kHeapLeftFree = 4096;

const char* ListName(AreaKind kind) {
  return kind == kSubboards ? "SUBBOARD.SL2" : "FILEDIR.SL2";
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
  Walks[kind].Counted = TreeCount(cat.List);
  cat.IndexCount = static_cast<std::uint16_t>(Walks[kind].Counted);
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

void NoteListDamage(AreaKind kind, const std::string& harm) {
  Walks[kind].Damaged = true;
  NoteDamagedFile(Catalogues[kind].List.File, harm);
}

// Every record of a list whose RecordSize is 0 reads as no bytes at all: an area without name
// or links. What the walk makes of it is listed as ever, and the list is told as damaged.
void CheckListRecordSize(AreaKind kind) {
  if (Catalogues[kind].List.RecordSize == 0) {
    NoteListDamage(kind, "its RecordSize is 0, so every record reads as empty");
  }
}

std::string EntryCountWords(std::int32_t counted, std::int32_t walked) {
  return "its EntryCount says " + std::to_string(counted) + (counted == 1 ? " area" : " areas") +
         ", but a walk of its tree finds " + std::to_string(walked);
}

// A damaged tree yields fewer areas than its count; the entries behind them would be
// undefined, so the index ends at the last area walked. More areas than the count makes room
// for are missing from the report, and only the operator can repair the list. An EntryCount
// beyond what 16 bits hold may leave the index room for just the areas walked: the count is
// damaged all the same.
void FitIndexToWalk(AreaKind kind, std::int32_t walked) {
  AreaCatalogue& cat = Catalogues[kind];
  const std::int32_t counted = Walks[kind].Counted;
  if (walked < cat.IndexCount) {
    NoteListDamage(kind, EntryCountWords(counted, walked));
    ShrinkVArray(cat.Index, IndexBytes(cat.IndexCount - walked));
    cat.IndexCount = static_cast<std::uint16_t>(walked);
    SetAreaCount(kind, walked);
  } else if (walked > cat.IndexCount) {
    Walks[kind].Damaged = true;
    ReportDamagedTree(cat.List.File,
                      std::to_string(walked) + " areas, but its EntryCount makes room for " +
                          std::to_string(cat.IndexCount) + "; the rest are left out");
  } else if (walked != counted) {
    NoteListDamage(kind, EntryCountWords(counted, walked));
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
  StartCacheFacts(kind);
  if (!OpenList(kind) || !AllocateIndex(kind)) return false;
  CheckListRecordSize(kind);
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
    StampCacheAtClose(kind, listTime);
  }
  if (cat.Changed && !Walks[kind].Damaged) SaveIndex(kind);
  if (cat.Index != 0) FreeVArray(cat.Index);
  cat.Index = 0;
  cat.IndexCount = 0;
  cat.Changed = false;
  CachedKind = 0;
  ForgetCacheOwnership(kind);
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
  Walks.fill(IndexWalk{});
  Failures.fill(CatalogueFailure{});
  ResetIndexCaches();
}

const CatalogueFailure& LastCatalogueFailure(AreaKind kind) {
  return Failures[kind];
}

bool CatalogueAbsent(const CatalogueFailure& failure) {
  return failure.What == CatalogueMiss::kListNotOpened &&
         (failure.Code == kFileNotFound || failure.Code == kPathNotFound);
}

std::string CatalogueFailureWords(const CatalogueFailure& failure) {
  const HostMapping mapping = HostMappingOf({failure.List, NameOrigin::kData});
  const std::string list = NameWithHostPath(failure.List, mapping);
  if (failure.What == CatalogueMiss::kNoIndexRoom) {
    return list + ": no room for its index: the swap file " + kSwapFileName +
           " cannot be made in the current directory: " + std::string(DosCodeText(failure.Code));
  }
  return list + ": " + RefusalReason(failure.Code, mapping);
}

const IndexWalk& LastIndexWalk(AreaKind kind) {
  return Walks[kind];
}

std::int32_t AreasByWalk(AreaKind kind) {
  return WalkAreas(kind, TreeRoot(Catalogues[kind].List),
                   [](const AreaRecord&, std::int32_t, std::int32_t) {});
}

}  // namespace rostram
