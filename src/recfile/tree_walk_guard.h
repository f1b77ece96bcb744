// The guard of one walk of a tree file against links that lead back to a record already met.
//
// Such a link is not followed: a walk meets no record twice and always ends. A record is known
// by where it lies in the file, not by its number: record numbers wrap around in 32 bits, so a
// damaged link (negative, or beyond 2^32 bytes) can name a record already met under another
// number. Records at the usual places are marked in a bitmap that grows only to the furthest
// record met; any other place is kept by address. The walk reads every record it may follow
// before it follows another link, and a read beyond the end stops the run, so the memory is
// bounded by the file.
//
// The first link back of a walk ends the current console line and names the damaged file
// (damage_record.h):
//   Damaged tree in C:\FILES\GAMES\GAMES.SL2: a link leads back to record 3; that branch is
//   left out
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "recfile/record_file.h"

namespace rostram {

class TreeWalkGuard {
 public:
  explicit TreeWalkGuard(const RecordFile& tree) : tree_(tree) {}

  // True, and record n met from now on, when no record at its place was met before in this
  // walk; false for a link back.
  bool MayFollow(std::int32_t n);
  // A link back was met (and told) in this walk.
  bool MetLinkBack() const { return reported_; }

 private:
  bool MarkSlot(std::size_t slot);
  bool Slot(std::uint32_t address, std::size_t& slot) const;
  void ReportLinkBack(std::int32_t n);

  const RecordFile& tree_;
  std::vector<bool> slots_;
  std::unordered_set<std::uint32_t> others_;
  bool reported_ = false;
};

}  // namespace rostram
