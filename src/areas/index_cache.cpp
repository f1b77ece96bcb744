#include "areas/index_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/catalogue.h"
#include "areas/index_entry.h"
#include "config/config.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/locking.h"
#include "text/text.h"
#include "vmem/transfer.h"

namespace rostram {

namespace {

// True while the kind's cache file holds this run's index (loaded from it or written to it).
std::array<bool, 3> CacheIsOurs{};

std::array<CacheFacts, 3> Caches{};

const char* CacheName(AreaKind kind) {
  return kind == kSubboards ? "SUBBOARD.SQX" : "FILEDIR.SQX";
}

void NameCacheFile(DosFile& f, AreaKind kind) {
  AssignName(f, {CachePath(kind), NameOrigin::kData});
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

// Why the cache is not used; always false.
bool CacheRefused(AreaKind kind, CacheUse why, DosCode code = kDosOk) {
  Caches[kind].Use = why;
  Caches[kind].Code = code;
  return false;
}

}  // namespace

std::string CachePath(AreaKind kind) {
  return DataFileName(CacheName(kind));
}

std::uint32_t FileStamp(DosFile& f) {
  std::uint32_t stamp = 0;
  CheckIo(Files().GetStamp(f, stamp), "get time stamp of", f.Name);
  return stamp;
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

// The cache is found and not older than its list; else why not.
bool CacheIsCurrent(AreaKind kind) {
  std::uint32_t listTime = FileStamp(Catalogues[kind].List.File);
  FoundFile found;
  DosCode search = Files().FindFirst({CachePath(kind), NameOrigin::kData}, kFindPlainFiles, found);
  if (search != kDosOk) return CacheRefused(kind, CacheUse::kMissing, search);
  if (listTime > found.Stamp) return CacheRefused(kind, CacheUse::kOlderThanList);
  return true;
}

void StampCacheAtClose(AreaKind kind, std::uint32_t listTime) {
  if (listTime <= Catalogues[kind].CacheTime || Catalogues[kind].Changed || !CacheIsOurs[kind]) {
    return;
  }
  CacheFile cache;
  NameCacheFile(cache.File, kind);
  if (Files().Open(cache.File, OpenMode) == kDosOk) {
    Files().SetStamp(cache.File, listTime);
    cache.Close();
  }
}

void ForgetCacheOwnership(AreaKind kind) {
  CacheIsOurs[kind] = false;
}

void StartCacheFacts(AreaKind kind) {
  Caches[kind] = CacheFacts{};
  Caches[kind].Name = CachePath(kind);
}

void ResetIndexCaches() {
  CacheIsOurs.fill(false);
  Caches.fill(CacheFacts{});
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
