// The index cache beside an area list (SUBBOARD.SQX, FILEDIR.SQX): the list's index stored byte
// for byte, so that a run need not walk the list's tree when the list has not changed.
//
// The cache is trusted only when its time stamp is not older than its list's, its entry count
// is the tree's and its names are in order; it is replaced whole or not at all. Only a cache
// that holds this run's index (loaded from it or written by it) may have its stamp moved at
// close: moving the stamp of one that could not be rewritten would make a stale index look
// current to the next run.
#pragma once

#include <cstdint>
#include <string>

#include "areas/area_lists.h"
#include "platform/files.h"

namespace rostram {

std::string CachePath(AreaKind kind);
// The time stamp of an open file (checked I/O).
std::uint32_t FileStamp(DosFile& f);

// The start of an open of the kind's catalogue: nothing known of its cache yet.
void StartCacheFacts(AreaKind kind);
// The cache is found and not older than its list; else why not.
bool CacheIsCurrent(AreaKind kind);
// Fills the kind's index from the cache; false when the cache could not be used, and why.
bool LoadIndex(AreaKind kind);
// Writes the kind's index as its new cache, published whole; a cache that cannot be written is
// let go (the next run walks the tree again).
void SaveIndex(AreaKind kind);
// At the close of the list, whose stamp is listTime: a cache of this run's unchanged index
// takes the list's stamp, so that the list's own close does not make it look stale.
void StampCacheAtClose(AreaKind kind, std::uint32_t listTime);
// The kind's index is gone: the cache no longer holds this run's index.
void ForgetCacheOwnership(AreaKind kind);
void ResetIndexCaches();

}  // namespace rostram
