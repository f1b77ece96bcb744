#include "lister/pass_parts.h"

#include <cstring>

#include "lister/report_file.h"

namespace rostram {

namespace {

// Lines are seldom shorter than this (an empty name and description, every number of one
// digit, are 37 characters); a range of shorter lines only holds fewer of them.
constexpr std::size_t kShortestLine = 40;

}  // namespace

bool LineStore::Make(std::size_t room) {
  Room = std::clamp(room, 2 * kLongestLine, kLargestRoom);
  SlotRoom = Room / kShortestLine;
  Bytes = AllocateForPasses<char>(Room);
  Slots = AllocateForPasses<Slot>(SlotRoom);
  return Bytes && Slots;
}

void LineStore::Begin(std::int32_t low, std::int32_t high) {
  Low = low;
  High = high;
  Used = 0;
  std::fill_n(Slots.get(), static_cast<std::size_t>(high - low), Slot{0});
}

bool LineStore::Whole() const {
  return std::find(Slots.get(), Slots.get() + (High - Low), Slot{0}) == Slots.get() + (High - Low);
}

std::size_t LineStore::NextRangeFits() const {
  const auto lines = static_cast<std::size_t>(High - Low);
  const std::size_t fits = lines == 0 ? Room / kLongestLine : Room / (Used / lines * 11 / 10 + 1);
  return std::clamp<std::size_t>(fits, 1, SlotRoom);
}

void LineStore::Write() const {
  // Lines gathered in the file's order lie anywhere in Bytes; asking for those a few places
  // ahead keeps the memory busy while a line is copied.
  constexpr std::int32_t kAhead = 16;
  for (std::int32_t p = Low; p < High; ++p) {
    if (p + kAhead < High) {
      __builtin_prefetch(Bytes.get() + (Slots[static_cast<std::size_t>(p + kAhead - Low)] >> 8));
    }
    const Slot s = Slots[static_cast<std::size_t>(p - Low)];
    const std::size_t length = s & 0xFF;
    char* room = ReportLineRoom(length);
    std::memcpy(room, Bytes.get() + (s >> 8), length);
    EndReportLineAt(room + length);
  }
}

}  // namespace rostram
