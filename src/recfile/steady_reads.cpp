#include "recfile/steady_reads.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "recfile/locking.h"

namespace rostram {

namespace {

// The second read goes through a buffer of this size, so that a whole file read at once does
// not need a second copy of itself in memory.
constexpr std::size_t kSecondReadBytes = std::size_t{64} << 10;
// Looks for locks over one read before every record left in it is taken as held: a node that
// holds thousands of small regions in one piece is not probed one region at a time.
constexpr int kMostLockLooks = 64;
// A single record that changes between two reads is read again at once this many times before
// the read is answered as refused (and then waited for like a locked one).
constexpr int kRecordLooks = 4;

// Per record of the read under way: steady so far, or not to be used, and why; a record both
// changed and held counts as held.
enum Flag : std::uint8_t { kSteady = 0, kChanged = 1, kHeld = 2 };
std::vector<std::uint8_t> Flags;
std::unique_ptr<std::uint8_t[]> Second;
std::size_t SecondBytes = 0;
std::vector<std::uint32_t> RecordUnsteady;

DosCode ReadOnce(DosFile& file, std::int64_t offset, std::uint8_t* bytes, std::size_t length) {
  DosCode code = Files().Seek(file, offset);
  std::size_t got = 0;
  if (code == kDosOk) code = Files().Read(file, bytes, length, got);
  if (code == kDosOk && got != length) code = kShortRead;
  return code;
}

void FlagIndexes(std::size_t first, std::size_t end, Flag flag) {
  for (std::size_t i = first; i < end; ++i) Flags[i] = std::max<std::uint8_t>(Flags[i], flag);
}

// The records that bytes [from, to) of the read from `offset` fall in.
void FlagHeldBytes(std::int64_t offset, std::size_t unit, std::int64_t from, std::int64_t to) {
  const auto first = static_cast<std::size_t>((from - offset) / static_cast<std::int64_t>(unit));
  const auto last = static_cast<std::size_t>((to - 1 - offset) / static_cast<std::int64_t>(unit));
  FlagIndexes(first, last + 1, kHeld);
}

// Flags the records that another open file holds a lock over, now. Each look finds one region;
// the parts of the range on either side of it are looked at again.
void FlagHeldRecords(DosFile& file, std::int64_t offset, std::size_t unit, std::size_t count) {
  struct Span {
    std::int64_t From, To;
  };
  std::vector<Span> left{{offset, offset + static_cast<std::int64_t>(unit * count)}};
  for (int looks = 0; !left.empty(); ++looks) {
    const Span s = left.back();
    left.pop_back();
    if (looks == kMostLockLooks) {
      FlagHeldBytes(offset, unit, s.From, s.To);
      continue;
    }
    std::int64_t start = 0, length = 0;
    const DosCode code = Files().FindForeignLock(
        file, s.From, static_cast<std::size_t>(s.To - s.From), start, length);
    if (code != kDosOk) {
      FlagHeldBytes(offset, unit, s.From, s.To);
      continue;
    }
    if (length <= 0) continue;
    FlagHeldBytes(offset, unit, start, start + length);
    if (start > s.From) left.push_back({s.From, start});
    if (start + length < s.To) left.push_back({start + length, s.To});
  }
}

// The first read. A lock of another node over part of the range refuses the whole read; the
// records under such locks are flagged and the runs of the others are read around them.
DosCode ReadAroundLocks(DosFile& file, std::int64_t offset, std::uint8_t* bytes, std::size_t unit,
                        std::size_t count) {
  const DosCode code = ReadOnce(file, offset, bytes, unit * count);
  if (code != kLockViolation || !LockingEnabled) return code;
  FlagHeldRecords(file, offset, unit, count);
  for (std::size_t i = 0; i < count;) {
    if (Flags[i] != kSteady) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < count && Flags[end] == kSteady) ++end;
    const DosCode run = ReadOnce(file, offset + static_cast<std::int64_t>(i * unit),
                                 bytes + i * unit, (end - i) * unit);
    if (run == kLockViolation) {
      FlagIndexes(i, end, kHeld);
    } else if (run != kDosOk) {
      return run;
    }
    i = end;
  }
  return kDosOk;
}

bool ReserveSecond(std::size_t bytes) {
  if (bytes <= SecondBytes) return true;
  Second.reset(new (std::nothrow) std::uint8_t[bytes]);
  SecondBytes = Second ? bytes : 0;
  return Second != nullptr;
}

// The second read, in pieces of whole records: a record that differs from the first read, or
// whose second read failed, is flagged.
void CompareWithSecondRead(DosFile& file, std::int64_t offset, const std::uint8_t* bytes,
                           std::size_t unit, std::size_t count) {
  const std::size_t perPiece = std::max<std::size_t>(1, kSecondReadBytes / unit);
  if (!ReserveSecond(perPiece * unit)) {
    FlagIndexes(0, count, kChanged);
    return;
  }
  for (std::size_t first = 0; first < count; first += perPiece) {
    const std::size_t n = std::min(perPiece, count - first);
    const std::uint8_t* was = bytes + first * unit;
    const DosCode code =
        ReadOnce(file, offset + static_cast<std::int64_t>(first * unit), Second.get(), n * unit);
    if (code == kDosOk && std::memcmp(was, Second.get(), n * unit) == 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (code != kDosOk || std::memcmp(was + i * unit, Second.get() + i * unit, unit) != 0) {
        FlagIndexes(first + i, first + i + 1, kChanged);
      }
    }
  }
}

// The look after a read: a mark that was settled before it and has not moved shows that no
// write met the read.
bool UnchangedSince(DosFile& file, const ChangeMark& before) {
  ChangeMark now;
  if (Files().LookAtChange(file, now) != kDosOk) {
    file.Change = ChangeMark{};
    return false;
  }
  file.Change = now;
  return before.Known && before.Settled && now.Known && now.Nanoseconds == before.Nanoseconds;
}

}  // namespace

void StartSteadyReads() {
  Flags = {};
  Second.reset();
  SecondBytes = 0;
  RecordUnsteady = {};
}

DosCode ReadSteadyRecords(DosFile& file, std::int64_t offset, std::uint8_t* bytes, std::size_t unit,
                          std::size_t count, std::vector<std::uint32_t>& unsteady) {
  unsteady.clear();
  if (unit == 0 || count == 0) return kDosOk;
  // A file that was written when last looked at may have settled since.
  if (!file.Change.Settled) Files().LookAtChange(file, file.Change);
  const ChangeMark before = file.Change;
  Flags.assign(count, 0);
  if (DosCode code = ReadAroundLocks(file, offset, bytes, unit, count); code != kDosOk) {
    return code;
  }
  if (LockingEnabled) FlagHeldRecords(file, offset, unit, count);
  if (!UnchangedSince(file, before)) {
    CompareWithSecondRead(file, offset, bytes, unit, count);
    if (LockingEnabled) FlagHeldRecords(file, offset, unit, count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (Flags[i] != kSteady) unsteady.push_back(static_cast<std::uint32_t>(i));
  }
  return kDosOk;
}

DosCode ReadSteadyRecord(DosFile& file, std::int64_t offset, void* destination, std::size_t count) {
  std::vector<std::uint32_t>& unsteady = RecordUnsteady;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  for (int look = 0; look < kRecordLooks; ++look) {
    const DosCode code = ReadSteadyRecords(file, offset, bytes, count, 1, unsteady);
    if (code != kDosOk) return code;
    if (unsteady.empty()) return kDosOk;
    // Held by another node at one of the looks: refused at once, as DOS refuses it.
    if (Flags[0] == kHeld) return kLockViolation;
  }
  return kLockViolation;
}

}  // namespace rostram
