/*
 * Turns each record number into its file address, then into a bit or a set entry, so a place met
 * twice is refused and the first refusal reported.
 */
#include "recfile/tree_walk_guard.h"

#include <string>

#include "recfile/damage_record.h"

namespace rostram {

namespace {

// A bitmap of 2 MB covers every tree file the BBS can write.
constexpr std::size_t kMaxSlots = std::size_t{1} << 24;

}  // namespace

bool TreeWalkGuard::MayFollow(std::int32_t n) {
  const auto address = static_cast<std::uint32_t>(RecordAddress(tree_, n));
  std::size_t slot = 0;
  // Testing also marks, so a second call for the same record returns false.
  if (Slot(address, slot) ? MarkSlot(slot) : others_.insert(address).second) return true;
  ReportLinkBack(n);
  return false;
}

// True when the slot was not marked before.
bool TreeWalkGuard::MarkSlot(std::size_t slot) {
  if (slot >= slots_.size()) slots_.resize(slot + 1);
  if (slots_[slot]) return false;
  slots_[slot] = true;
  return true;
}

bool TreeWalkGuard::Slot(std::uint32_t address, std::size_t& slot) const {
  const auto base = static_cast<std::uint32_t>(tree_.DataOffset);
  // Keeps the modulo from dividing by zero and the subtraction from wrapping.
  if (tree_.RecordSize == 0 || address < base) return false;
  const std::uint32_t from = address - base;
  // With DataOffset 100 and RecordSize 256, address 612 becomes slot 2, while 613 goes to others_.
  if (from % tree_.RecordSize != 0) return false;
  slot = from / tree_.RecordSize;
  return slot < kMaxSlots;
}

void TreeWalkGuard::ReportLinkBack(std::int32_t n) {
  // Later links back are still refused, but silently.
  if (reported_) return;
  reported_ = true;
  ReportDamagedTree(
      tree_.File, "a link leads back to record " + std::to_string(n) + "; that branch is left out");
}

}  // namespace rostram
