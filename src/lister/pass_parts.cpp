#include "lister/pass_parts.h"

#include <cstring>

#include "lister/report_file.h"

namespace rostram {

namespace {

// Lines are seldom shorter than this (an empty name and description, every number of one
// digit, are 37 characters); a range of shorter lines only holds fewer of them.
constexpr std::size_t kShortestLine = 40;

}  // namespace

// A line is copied to the report with a copy of this many bytes where it is not longer: a copy
// of a fixed size takes no call. The lines' memory and the report's room have as many to spare.
constexpr std::size_t kLineCopy = 128;

bool LineStore::Make(std::size_t room) {
  Room = std::clamp(room, 2 * kLongestLine, kLargestRoom);
  SlotRoom = Room / kShortestLine;
  Bytes = AllocateForPasses<char>(Room + kLineCopy);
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
  constexpr std::size_t kLineEnd = 2;
  const auto slot = [&](std::int32_t p) { return Slots[static_cast<std::size_t>(p - Low)]; };
  // The lines go to the report in batches, as many as one room for a line written in place
  // holds, the line end of the last one written by the report.
  for (std::int32_t first = Low; first < High;) {
    std::int32_t end = first;
    std::size_t bytes = 0;
    while (end < High && bytes + (slot(end) & 0xFF) + kLineEnd + kLineCopy <= kLargestLineInPlace) {
      bytes += (slot(end++) & 0xFF) + kLineEnd;
    }
    char* out = ReportLineRoom(bytes - kLineEnd + kLineCopy);
    for (std::int32_t p = first; p < end; ++p) {
      if (p + kAhead < High) __builtin_prefetch(Bytes.get() + (slot(p + kAhead) >> 8));
      const Slot s = slot(p);
      const std::size_t length = s & 0xFF;
      const char* line = Bytes.get() + (s >> 8);
      if (length <= kLineCopy) {
        std::memcpy(out, line, kLineCopy);
      } else {
        std::memcpy(out, line, length);
      }
      out += length;
      if (p + 1 < end) {
        *out++ = '\r';
        *out++ = '\n';
      }
    }
    EndReportLineAt(out);
    first = end;
  }
}

}  // namespace rostram
