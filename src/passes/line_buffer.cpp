#include "passes/line_buffer.h"

#include <algorithm>
#include <cstring>

#include "listfile/report_file.h"
#include "passes/tree_ranks.h"

namespace rostram {

namespace {

// Lines are seldom shorter than this (an empty name and description, every number of one
// digit, are 37 characters); a range of shorter lines only holds fewer of them.
constexpr std::size_t kShortestLine = 40;

// A line is copied to the report with a copy of this many bytes where it is not longer: a copy
// of a fixed size takes no call.
constexpr std::size_t kLineCopy = 128;
// What the line buffer has to spare beyond its room, for the copies of a fixed size that
// read on beyond the last line: a line's, and a packed description's.
constexpr std::size_t kSpare = std::max(kLineCopy, entry_field::kDescriptionRoom + 1);

}  // namespace

bool LineBuffer::Make(std::size_t room) {
  Room = std::clamp(room, 2 * kLongestLine, kLargestRoom);
  SlotRoom = Room / kShortestLine;
  Bytes = AllocateForPasses<char>(Room + kSpare);
  Slots = AllocateForPasses<Slot>(SlotRoom);
  return Bytes && Slots;
}

void LineBuffer::Begin(std::int32_t low, std::int32_t high) {
  Low = low;
  High = high;
  Used = 0;
  std::fill_n(Slots.get(), static_cast<std::size_t>(high - low), Slot{0});
}

bool LineBuffer::HasEveryLine() const {
  return std::find(Slots.get(), Slots.get() + (High - Low), Slot{0}) == Slots.get() + (High - Low);
}

std::size_t LineBuffer::NextRangeRanks() const {
  const auto lines = static_cast<std::size_t>(High - Low);
  const std::size_t fits = lines == 0 ? Room / kLongestLine : Room / (Used / lines * 11 / 10 + 1);
  return std::clamp<std::size_t>(fits, 1, SlotRoom);
}

// Calls put(out, bytes, length) for the slot of each rank in turn, which writes that rank's
// line at `out`, up to kLongestLine bytes of it, and gives the line's end. The lines go to the
// report in batches, as many as one room for a line written in place holds, the line end of
// the last one written by the report.
template <typename Put>
void LineBuffer::WriteEach(Put put) const {
  // Lines gathered in the file's order lie anywhere in Bytes; asking for those a few ranks
  // ahead keeps the memory busy while a line is made.
  constexpr std::int32_t kAhead = 16;
  const auto slot = [&](std::int32_t p) { return Slots[static_cast<std::size_t>(p - Low)]; };
  for (std::int32_t p = Low; p < High;) {
    char* out = ReportLineRoom(kLargestLineInPlace);
    const char* const end = out + kLargestLineInPlace;
    for (bool first = true; p < High && end - out >= static_cast<std::ptrdiff_t>(kLongestLine + 2);
         first = false, ++p) {
      if (!first) {
        *out++ = '\r';
        *out++ = '\n';
      }
      if (p + kAhead < High) __builtin_prefetch(Bytes.get() + (slot(p + kAhead) >> 8));
      const Slot s = slot(p);
      out = put(out, Bytes.get() + (s >> 8), s & 0xFF);
    }
    EndReportLineAt(out);
  }
}

void LineBuffer::Write() const {
  WriteEach([](char* out, const char* line, std::size_t length) {
    if (length <= kLineCopy) {
      std::memcpy(out, line, kLineCopy);
    } else {
      std::memcpy(out, line, length);
    }
    return out + length;
  });
}

void LineBuffer::WritePacked(std::uint8_t dateStyle) const {
  WriteEach([dateStyle](char* out, const char* packed, std::size_t) {
    return PutPackedListingLine(out, reinterpret_cast<const std::uint8_t*>(packed), dateStyle);
  });
}

}  // namespace rostram
