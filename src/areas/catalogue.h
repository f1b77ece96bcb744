// The area catalogue: an area list (SUBBOARD.SL2, FILEDIR.SL2) opened with its sorted index in
// a virtual block, taken from the index cache file beside the list (SUBBOARD.SQX, FILEDIR.SQX)
// or built by a walk of the list's tree, and closed again.
//
// The cache is trusted only when its time stamp is not older than its list's, its entry count
// is the tree's and its content is possible (names in order, each record of the list named at
// most once, none outside the list); it is replaced whole or not at all. An index whose walk met
// damage (a link back, more or fewer areas than the list's EntryCount, a RecordSize of 0) is
// never saved as the cache: the next run walks the damaged list again and says so again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_lists.h"
#include "platform/files.h"

namespace rostram {

// Puts the catalogue back to its state at program start (it starts itself at first use).
void ResetCatalogue();
bool OpenCatalogue(AreaKind kind, std::string_view filterName);
void CloseCatalogue(AreaKind kind);

// Why the last OpenCatalogue of a kind answered false.
enum class CatalogueMiss : std::uint8_t {
  kNone,
  kListNotOpened,  // Code: what the open of the list answered
  kNoIndexRoom,    // Code: why no virtual block could be had (the swap file's failure)
};

struct CatalogueFailure {
  CatalogueMiss What = CatalogueMiss::kNone;
  DosCode Code = kDosOk;
  std::string List;  // the list's DOS name
};

const CatalogueFailure& LastCatalogueFailure(AreaKind kind);
// A list that is not there (not found, or its directory missing or on a drive that is not
// mapped) means that the BBS has no areas of that kind. Any other failure is one that a run
// must not pass off as a list without areas.
bool CatalogueAbsent(const CatalogueFailure& failure);
// The failure in words, for standard error: the list's DOS name and host path, then why
// ("C:\SLBBS\DATA\FILEDIR.SL2 (/srv/bbs/SLBBS/DATA/FILEDIR.SL2): permission denied").
std::string CatalogueFailureWords(const CatalogueFailure& failure);

// What the last open's walk of the kind's tree met (nothing walked when its cache was used).
struct IndexWalk {
  // The list's EntryCount as the open read it, all 32 bits of it (the index keeps the low 16).
  std::int32_t Counted = 0;
  bool Walked = false;
  std::int32_t Areas = 0;  // the areas the walk met
  // Damage was met (a link back, more or fewer areas than the EntryCount, a RecordSize of 0),
  // told in damage_record.h (and on the console where the walk tells it).
  bool Damaged = false;
  // The areas found beyond the room the list's EntryCount gives the index: they are missing
  // from the index, in the order walked.
  std::vector<std::string> Beyond;
};
const IndexWalk& LastIndexWalk(AreaKind kind);

// A walk of the open list's tree that only counts its areas, as the index's walk would meet
// them (damage is told as that walk tells it).
std::int32_t AreasByWalk(AreaKind kind);

// Whether the last open took its index from the cache, and if not, why not.
enum class CacheUse : std::uint8_t {
  kNone,           // not opened, or the list could not be
  kLoaded,         // fresh: the index came from it
  kMissing,        // not found (Code: the search's answer)
  kOlderThanList,  // its time stamp is older than its list's
  kNotOpened,      // found, but the open failed (Code)
  kOtherCount,     // it holds Entries entries, not the tree's count
  kOutOfOrder,     // its names are not in order (Damage)
  kRecordTwice,    // two of its entries name one record of the list (Damage)
  kOutsideList,    // an entry names a record the list does not hold (Damage)
  kUnreadable,     // a read of it failed or fell short
};

struct CacheFacts {
  CacheUse Use = CacheUse::kNone;
  DosCode Code = kDosOk;
  std::int64_t Entries = 0;
  std::string Name;  // the cache's DOS name
  // Where its content cannot be (kOutOfOrder, kRecordTwice, kOutsideList): what is impossible,
  // as the damaged-file line tells it ("entries 1 and 2 both name record 2").
  std::string Damage;
};

const CacheFacts& LastCacheFacts(AreaKind kind);
// "fresh: ...", "stale, older than its list: ...", "missing: ..." for a sysop.
std::string CacheFactsWords(const CacheFacts& cache);

// A heap buffer for `entries` records of recordSize bytes, as large as free memory allows.
std::vector<std::uint8_t> TransferBuffer(std::uint16_t recordSize, std::int32_t& entries);

}  // namespace rostram
