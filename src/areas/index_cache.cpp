#include "areas/index_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "areas/catalogue.h"
#include "areas/index_entry.h"
#include "config/config.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/damage_record.h"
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

// The records of the list that a read can reach: a record lies whole before the list's end
// (size), as far as a read of it goes. With a RecordSize of 0 every read is one of no bytes,
// which reaches anything.
std::int64_t ReadableRecords(const RecordFile& list, std::int64_t size) {
  constexpr std::int64_t kMostRecords = 65535;
  if (list.RecordSize == 0) return kMostRecords;
  const std::int64_t base = static_cast<std::uint32_t>(list.DataOffset);
  const std::int64_t read = std::min<std::int64_t>(list.RecordSize, kAreaRecordSize);
  if (size < base + read) return 0;
  return std::min(kMostRecords, (size - base - read) / list.RecordSize + 1);
}

// What is impossible about a cache's entry, in the words of the damaged-file line.
struct EntryDamage {
  CacheUse Kind = CacheUse::kNone;
  std::string Words;  // empty: nothing is
};

// What a load has seen of the cache's entries so far. A cache is only as good as its binary
// search and its record numbers: names out of order, a record the list does not hold or one
// named twice cannot come from any walk of a list, and make the cache damaged.
struct EntryChecks {
  std::int64_t Readable = 0;  // the list's records 1 to Readable can be read
  std::string Previous;
  std::uint16_t Checked = 0;  // the entries seen
  // By record number: the entry that named it, 0 for none yet.
  std::vector<std::uint16_t> NamedBy = std::vector<std::uint16_t>(65536, 0);

  EntryDamage Check(const AreaIndexEntry& entry) {
    const std::uint16_t at = ++Checked;
    const std::uint16_t recNo = IndexEntryRecNo(entry);
    if (recNo == 0 || recNo > Readable) return {CacheUse::kOutsideList, Outside(at, recNo)};
    if (NamedBy[recNo] != 0) {
      return {CacheUse::kRecordTwice, "entries " + std::to_string(NamedBy[recNo]) + " and " +
                                          std::to_string(at) + " both name record " +
                                          std::to_string(recNo)};
    }
    NamedBy[recNo] = at;
    std::string name = IndexEntryName(entry);
    const bool inOrder = at == 1 || CompareNames(name, Previous) != kOrdersBefore;
    Previous = std::move(name);
    if (inOrder) return {};
    return {CacheUse::kOutOfOrder, "its names are out of order"};
  }

  std::string Outside(std::uint16_t at, std::uint16_t recNo) const {
    const std::string named =
        "entry " + std::to_string(at) + " names record " + std::to_string(recNo);
    if (Readable == 0) return named + ", but the list holds no record";
    return named + ", outside the list's records 1 to " + std::to_string(Readable);
  }
};

// The first damage among `count` entries of the buffer.
EntryDamage DamageAmong(const std::vector<std::uint8_t>& buffer, std::uint16_t count,
                        EntryChecks& checks) {
  for (std::uint16_t i = 0; i < count; ++i) {
    AreaIndexEntry entry{};
    std::copy_n(buffer.begin() + std::size_t{i} * kIndexEntrySize, entry.size(), entry.begin());
    EntryDamage damage = checks.Check(entry);
    if (!damage.Words.empty()) return damage;
  }
  return {};
}

// Why the cache is not used; always false.
bool CacheRefused(AreaKind kind, CacheUse why, DosCode code = kDosOk) {
  Caches[kind].Use = why;
  Caches[kind].Code = code;
  return false;
}

// A cache whose content cannot be is named as a damaged file: the run does not take it, and a
// sysop learns why it was rebuilt. Always false.
bool CacheDamaged(AreaKind kind, const DosFile& cache, EntryDamage damage) {
  NoteDamagedFile(cache, damage.Words + "; the list's tree is walked instead");
  Caches[kind].Damage = std::move(damage.Words);
  return CacheRefused(kind, damage.Kind);
}

// The list's size now, for the records a read of it can reach. Where it cannot be told, no
// record is taken to lie outside it.
std::int64_t ListSize(AreaKind kind) {
  std::int64_t size = 0;
  if (Files().SeekEnd(Catalogues[kind].List.File, size) != kDosOk) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return size;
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
  // A cache of another number of entries than the tree holds is stale: the list has changed.
  // The tree's count is its EntryCount, all of it, though the index keeps only the low 16 bits.
  Caches[kind].Entries = size / static_cast<std::int64_t>(kIndexEntrySize);
  if (Caches[kind].Entries != LastIndexWalk(kind).Counted) {
    return CacheRefused(kind, CacheUse::kOtherCount);
  }
  EntryChecks checks;
  checks.Readable = ReadableRecords(cat.List, ListSize(kind));
  std::uint32_t count = cat.IndexCount;
  for (std::uint32_t i = 1; i <= count;) {
    std::uint16_t chunk =
        MinWord(static_cast<std::uint16_t>(room), static_cast<std::uint16_t>(count - i + 1));
    std::size_t bytes = std::size_t{chunk} * kIndexEntrySize;
    if (!ReadCacheBytes(cache.File, buffer, bytes))
      return CacheRefused(kind, CacheUse::kUnreadable);
    if (EntryDamage damage = DamageAmong(buffer, chunk, checks); !damage.Words.empty()) {
      return CacheDamaged(kind, cache.File, std::move(damage));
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
    case CacheUse::kRecordTwice:
    case CacheUse::kOutsideList:
      return "stale, " + cache.Damage + ": the tree is walked and the cache written again";
    case CacheUse::kUnreadable:
      return "stale, it cannot be read whole: the tree is walked and the cache written again";
  }
  return "not looked at";
}

}  // namespace rostram
