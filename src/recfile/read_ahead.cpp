#include "recfile/read_ahead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "recfile/block_io.h"
#include "recfile/steady_reads.h"

namespace rostram {

namespace {

// A piece that served fewer than this share of its records before it left was read in vain.
constexpr std::uint32_t kWastedShare = 8;
// After this many pieces read in vain in a row, the misses of a larger file go to single
// records for the next kSingleReadsSpell of them.
constexpr int kWastedRunForSingles = 8;
constexpr int kSingleReadsSpell = 4096;

struct Piece {
  std::int64_t Index = -1;  // which piece of the file; -1 while the slot is empty
  ReadStamp Stamp = 0;
  std::uint64_t LastUse = 0;
  std::uint32_t Served = 0;  // records given from it since it was read
  // Its records, by index in the piece, that were not read steadily: each is read alone.
  std::vector<std::uint32_t> Unsteady;
};

struct WalkState {
  RecordFile* Tree = nullptr;
  bool Planned = false;         // the file's end has been taken
  bool Whole = false;           // one piece holds every record
  std::int64_t PieceBytes = 0;  // 0: nothing is served from pieces
  int PieceShift = -1;          // PieceBytes is 1 << PieceShift; -1: it is no power of two
  std::int64_t RecordsEnd = 0;  // the end of the last whole record before the file's end
  std::uint32_t RecordsPerPiece = 0;
  std::vector<Piece> Slots;
  std::vector<std::int32_t> SlotOfPiece;       // -1: not in memory
  std::unordered_map<std::int64_t, int> Held;  // piece -> single reads before it is tried again
  ReadStamp LastStamp = 0;                     // of the walk's latest read from the file
  std::uint64_t Uses = 0;
  int WastedRun = 0;
  int SinglesLeft = 0;
};

ReadAheadLimits Limits;
WalkState Walk;
std::unique_ptr<std::uint8_t[]> Memory;
std::size_t MemoryBytes = 0;

// The pieces' memory, kept from walk to walk. Without it the walk reads single records, as it
// would without read-ahead: memory for pieces is never worth a stop.
bool ReserveMemory(std::size_t bytes) {
  if (bytes <= MemoryBytes) return true;
  GiveBackWalkMemory();
  Memory.reset(new (std::nothrow) std::uint8_t[bytes]);
  if (!Memory) return false;
  MemoryBytes = bytes;
  return true;
}

// Offsets of the engine are 32-bit: records beyond that cannot be addressed.
std::int64_t AddressableEnd(std::int64_t size) {
  return std::min<std::int64_t>(size, INT32_MAX);
}

// Records per piece and pieces kept: one piece of every record when they fit the budget for
// reading a file whole, else pieces of about PieceBytes, as many as PieceCacheBytes holds.
void ChoosePieces(std::int64_t records, std::int64_t recordSize, std::int64_t& perPiece,
                  std::int64_t& slots) {
  Walk.Whole = records * recordSize <= static_cast<std::int64_t>(Limits.WholeFileBytes);
  if (Walk.Whole) {
    perPiece = records;
    slots = 1;
    return;
  }
  perPiece = std::max<std::int64_t>(1, static_cast<std::int64_t>(Limits.PieceBytes) / recordSize);
  slots = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(Limits.PieceCacheBytes) / (perPiece * recordSize));
}

// The file's end for the walk: where its open found it, which costs no call; else where it is
// now.
bool TakeEnd(RecordFile& rf, std::int64_t& size) {
  size = rf.File.OpenedSize;
  return size >= 0 || Files().SeekEnd(rf.File, size) == kDosOk;
}

// The whole records before the file's end for the walk; 0 when there are none, or the engine
// cannot tell.
std::int64_t RecordsBeforeEnd(RecordFile& rf) {
  if (rf.RecordSize == 0 || rf.DataOffset < 0) return 0;
  std::int64_t size = 0;
  if (!TakeEnd(rf, size)) return 0;
  return std::max<std::int64_t>(0, (AddressableEnd(size) - rf.DataOffset) / rf.RecordSize);
}

// Takes the file's end and lays the pieces out over the whole records before it.
void PlanPieces() {
  Walk.Planned = true;
  RecordFile& rf = *Walk.Tree;
  if (!Limits.On) return;
  const std::int64_t recordSize = rf.RecordSize;
  const std::int64_t records = RecordsBeforeEnd(rf);
  if (records <= 0) return;
  std::int64_t perPiece = 0, slots = 0;
  ChoosePieces(records, recordSize, perPiece, slots);
  const std::int64_t pieceBytes = perPiece * recordSize;
  if (!ReserveMemory(static_cast<std::size_t>(pieceBytes * slots))) return;
  Walk.PieceBytes = pieceBytes;
  Walk.PieceShift = std::has_single_bit(static_cast<std::uint64_t>(pieceBytes))
                        ? std::countr_zero(static_cast<std::uint64_t>(pieceBytes))
                        : -1;
  Walk.RecordsPerPiece = static_cast<std::uint32_t>(perPiece);
  Walk.RecordsEnd = rf.DataOffset + records * recordSize;
  Walk.Slots.assign(static_cast<std::size_t>(slots), Piece{});
  Walk.SlotOfPiece.assign(static_cast<std::size_t>((records + perPiece - 1) / perPiece), -1);
}

// Where record n's first `count` bytes lie among the pieces: the piece and the offset in it;
// false when they do not lie inside one piece. The address wraps as ReadRecord's does, so a
// piece serves the very bytes that read would.
bool PieceOffset(const RecordFile& rf, std::int32_t n, std::size_t count, std::int64_t& index,
                 std::int64_t& inPiece) {
  const std::int64_t address = RecordAddress(rf, n);
  if (address < rf.DataOffset) return false;
  if (address + static_cast<std::int64_t>(count) > Walk.RecordsEnd) return false;
  const std::int64_t offset = address - rf.DataOffset;
  if (Walk.Whole) {  // one piece holds every record
    index = 0;
    inPiece = offset;
    return true;
  }
  // Pieces of a power of two bytes (records of 256 bytes) are found without a division, which
  // a walk would make for every record it reads.
  if (Walk.PieceShift >= 0) {
    index = offset >> Walk.PieceShift;
    inPiece = offset & (Walk.PieceBytes - 1);
  } else {
    index = offset / Walk.PieceBytes;
    inPiece = offset - index * Walk.PieceBytes;
  }
  return inPiece + static_cast<std::int64_t>(count) <= Walk.PieceBytes;
}

std::uint8_t* SlotBytes(std::size_t slot) {
  return Memory.get() + slot * static_cast<std::size_t>(Walk.PieceBytes);
}

// A larger file whose pieces keep leaving before they served much is read in single records
// for a while.
void NoteDeparture(const Piece& piece) {
  if (Walk.Whole) return;
  if (piece.Served * kWastedShare >= Walk.RecordsPerPiece) {
    Walk.WastedRun = 0;
    return;
  }
  if (++Walk.WastedRun < kWastedRunForSingles) return;
  Walk.WastedRun = 0;
  Walk.SinglesLeft = kSingleReadsSpell;
}

void EmptySlot(std::size_t slot) {
  Piece& piece = Walk.Slots[slot];
  if (piece.Index < 0) return;
  NoteDeparture(piece);
  Walk.SlotOfPiece[static_cast<std::size_t>(piece.Index)] = -1;
  piece.Index = -1;
  piece.Unsteady.clear();
}

// An empty slot, else the one used least recently.
std::size_t ChooseSlot() {
  std::size_t chosen = 0;
  for (std::size_t s = 0; s < Walk.Slots.size(); ++s) {
    if (Walk.Slots[s].Index < 0) return s;
    if (Walk.Slots[s].LastUse < Walk.Slots[chosen].LastUse) chosen = s;
  }
  return chosen;
}

// The whole records of [start, start + length) with one call, each used only as it stood at one
// moment (steady_reads.h): on a single-node system no lock call is made; with several nodes,
// records that another node holds are named in `unsteady` with those seen to change, and the
// rest are read around them. False on any other failure, and on a file that ends sooner.
bool ReadSpan(RecordFile& rf, std::int64_t start, std::size_t length, std::uint8_t* bytes,
              std::vector<std::uint32_t>& unsteady) {
  const std::size_t unit = rf.RecordSize;
  if (ReadSteadyRecords(rf.File, start, bytes, unit, length / unit, unsteady) != kDosOk) {
    return false;
  }
  LastIoError = 0;
  return true;
}

// Any failure keeps nothing of the piece: its records are read alone for a while.
bool ReadPiece(std::int64_t index, std::size_t slot) {
  RecordFile& rf = *Walk.Tree;
  const std::int64_t start = rf.DataOffset + index * Walk.PieceBytes;
  const auto length = static_cast<std::size_t>(std::min(Walk.PieceBytes, Walk.RecordsEnd - start));
  Piece& piece = Walk.Slots[slot];
  if (!ReadSpan(rf, start, length, SlotBytes(slot), piece.Unsteady)) {
    piece.Unsteady.clear();
    Walk.Held[index] = Limits.HeldReads;
    return false;
  }
  piece.Index = index;
  piece.Stamp = ++Walk.LastStamp;
  piece.LastUse = 0;
  piece.Served = 0;
  Walk.SlotOfPiece[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(slot);
  return true;
}

// False when the record must be read alone: its piece is held by another node, or the walk is
// in a spell of single reads.
bool MayReadPiece(std::int64_t index) {
  auto held = Walk.Held.find(index);
  if (held != Walk.Held.end()) {
    if (--held->second > 0) return false;
    Walk.Held.erase(held);
  }
  if (Walk.SinglesLeft > 0) {
    --Walk.SinglesLeft;
    return false;
  }
  return true;
}

// The slot holding piece `index` with bytes at least as new as `linkStamp`, read now if need
// be; -1 when the record is to be read alone.
std::int32_t FreshSlot(std::int64_t index, ReadStamp linkStamp) {
  std::int32_t slot = Walk.SlotOfPiece[static_cast<std::size_t>(index)];
  if (slot >= 0 && Walk.Slots[static_cast<std::size_t>(slot)].Stamp >= linkStamp) return slot;
  if (!MayReadPiece(index)) return -1;
  const std::size_t chosen = slot >= 0 ? static_cast<std::size_t>(slot) : ChooseSlot();
  EmptySlot(chosen);
  return ReadPiece(index, chosen) ? static_cast<std::int32_t>(chosen) : -1;
}

// Where record n's first `count` bytes lie in memory, or nullptr when the record must be read
// from the file. `stamp`: the stamp of the piece they lie in.
const std::uint8_t* FromPiece(std::int32_t n, std::size_t count, ReadStamp linkStamp,
                              ReadStamp& stamp) {
  if (Walk.PieceBytes == 0 || count == 0) return nullptr;
  std::int64_t index = 0, inPiece = 0;
  if (!PieceOffset(*Walk.Tree, n, count, index, inPiece)) return nullptr;
  const std::int32_t slot = FreshSlot(index, linkStamp);
  if (slot < 0) return nullptr;
  Piece& piece = Walk.Slots[static_cast<std::size_t>(slot)];
  if (!ReadSteadily(piece.Unsteady, static_cast<std::uint32_t>(inPiece / Walk.Tree->RecordSize))) {
    return nullptr;
  }
  ++piece.Served;
  piece.LastUse = ++Walk.Uses;
  stamp = piece.Stamp;
  return SlotBytes(static_cast<std::size_t>(slot)) + inPiece;
}

}  // namespace

void SetReadAheadLimits(const ReadAheadLimits& limits) {
  Limits = limits;
}

const ReadAheadLimits& CurrentReadAheadLimits() {
  return Limits;
}

void StartReadAhead() {
  Walk = WalkState{};
  GiveBackWalkMemory();
}

std::int64_t WalkRecordsAtOpen(RecordFile& rf) {
  return RecordsBeforeEnd(rf);
}

bool ReadRecordRun(RecordFile& rf, std::int32_t first, std::size_t count, std::uint8_t* bytes,
                   std::vector<std::uint32_t>& unsteady) {
  unsteady.clear();
  if (first < 1 || rf.RecordSize == 0 || rf.DataOffset < 0) return false;
  const std::int64_t start = rf.DataOffset + static_cast<std::int64_t>(first - 1) *
                                                 static_cast<std::int64_t>(rf.RecordSize);
  const std::size_t length = count * rf.RecordSize;
  if (start + static_cast<std::int64_t>(length) > INT32_MAX) return false;
  return ReadSpan(rf, start, length, bytes, unsteady);
}

bool ReadSteadily(const std::vector<std::uint32_t>& unsteady, std::uint32_t index) {
  return unsteady.empty() || !std::binary_search(unsteady.begin(), unsteady.end(), index);
}

void ReadUnsteadyAlone(RecordFile& rf, std::int32_t first, std::uint8_t* bytes,
                       std::vector<std::uint32_t>& unsteady) {
  for (std::uint32_t i : unsteady) {
    ReadRecord(rf, first + static_cast<std::int32_t>(i), bytes + std::size_t{i} * rf.RecordSize,
               rf.RecordSize);
  }
  unsteady.clear();
}

void GiveBackWalkMemory() {
  Memory.reset();
  MemoryBytes = 0;
}

void BeginWalkReads(RecordFile& tree) {
  Walk = WalkState{};
  Walk.Tree = &tree;
}

void EndWalkReads() {
  Walk = WalkState{};
}

const std::uint8_t* WholeWalkFile(RecordFile& rf, std::int32_t& records) {
  if (&rf != Walk.Tree) return nullptr;
  if (!Walk.Planned) PlanPieces();
  if (!Walk.Whole || Walk.PieceBytes == 0) return nullptr;
  const std::int32_t slot = FreshSlot(0, 0);
  if (slot < 0) return nullptr;
  records = static_cast<std::int32_t>(Walk.RecordsPerPiece);
  std::uint8_t* bytes = SlotBytes(static_cast<std::size_t>(slot));
  // Every record of the file is used: those not read steadily are read again in place, alone.
  ReadUnsteadyAlone(rf, 1, bytes, Walk.Slots[static_cast<std::size_t>(slot)].Unsteady);
  return bytes;
}

WalkRecord ReadWalkRecord(RecordFile& rf, std::int32_t n, std::span<std::uint8_t> buffer,
                          ReadStamp linkStamp) {
  // A read of any other file, or outside a walk, has no pieces to come from.
  if (&rf == Walk.Tree) {
    if (!Walk.Planned) PlanPieces();
    const std::size_t count = std::min<std::size_t>(rf.RecordSize, buffer.size());
    ReadStamp stamp = 0;
    if (const std::uint8_t* bytes = FromPiece(n, count, linkStamp, stamp)) {
      if (count == buffer.size()) return {bytes, stamp};
      std::copy_n(bytes, count, buffer.begin());
      std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), 0);
      return {buffer.data(), stamp};
    }
  }
  ReadRecord(rf, n, buffer.data(), buffer.size());
  return {buffer.data(), ++Walk.LastStamp};
}

}  // namespace rostram
