// Read-ahead for the walk of one directory's tree file.
//
// A directory's walk reads every record of its tree file, and every record that has a left
// child twice, in the order of the tree's links. A read of its own for each record costs a
// system call per record. The walk's records are served from large pieces of the file
// instead, each read with one call. These are the rules that keep the list as true as reads
// of single records keep it.
//
// Which bytes may come from memory
//   Records of the tree file whose walk is under way, and nothing else: only whole records
//   that lay before the end of the file when it was opened (the size its open found; from a
//   file service that does not tell it, the size when the walk asked for its first record).
//   Everything else goes to the file: the FileHeader, the TreeHeader and
//   the header area; records beyond that end (a node may have added them since); a record
//   whose place is not that of a whole record inside a piece (a damaged number); the area
//   lists and every other file.
//
// For how long
//   For one walk. BeginWalkReads drops whatever was read before it, EndWalkReads drops what
//   the walk read, and the engine's start-up drops both. No byte read for one directory ever
//   serves another directory, or a later run.
//
// Stamps: when a read must go to the disk
//   Every read of the walk from the file, of a piece or of one record, takes the next stamp of
//   the walk; the TreeHeader that named the root was read before the walk began, below every
//   stamp. A record comes back with the stamp of the read it came from, and the walk asks for
//   a record with the stamp of the bytes that held the link to it (an entry read again after
//   its left subtree: the stamp of its first read). A record is served from a piece only when
//   the piece's stamp is at least that stamp; otherwise the piece is read again (or the record
//   alone, see below). A record is therefore never shown with contents older than the data
//   that linked to it: a node that frees a record and reuses it for a new file writes the new
//   file's bytes before the link that leads to them, so a link taken from a piece read after
//   the record's own piece sends the walk back to the file, not to the old file's bytes.
//   Stamps never fall along a path from the root, which lets the walk keep those of its
//   waiting entries in runs.
//   Within a read, each record is used only as it stood at one moment (steady_reads.h): one
//   that a node wrote or held locked while the piece was read is read again alone.
//
// Pieces and the memory budget
//   A tree file whose records take at most WholeFileBytes (11 MB, 45,056 records of 256 bytes)
//   is read whole, with one call, at the walk's first record. The whole file then has one
//   stamp and no record is ever read again, whatever the order of the records in the file: a
//   BBS stores them in upload order, and the links jump across the file. A larger file is read
//   in aligned pieces of PieceBytes (64 KB), of which PieceCacheBytes (4 MB) are kept, the
//   least recently used going first. That follows the walk where the records lie in the order
//   of their names (trees and chains made from sorted lists): each piece is read once, or
//   twice where the walk comes back to it. Where they lie in no such order, pieces leave
//   before they have served many records; after a run of such pieces the walk's misses are
//   read as single records for a while, as without read-ahead, and then pieces are tried
//   again. (The listing does not walk such a file at all when its links fit the budget for
//   passes: it lists it in passes over the file, passes/list_tree_in_passes.h.) The memory is the
//   larger of the two budgets at most; it is kept from walk to walk, so its pages are not
//   faulted in again for every directory.
//
// Locks
//   On a single-node system no lock call is made, for pieces as for records. With several
//   nodes a piece whose bytes another node holds in part is read around the held records, and
//   the records held at the read, or at the look for locks after it, are read alone through
//   ReadRecord, with every retry of the shared block I/O: a locked record is waited for exactly
//   as without read-ahead, and a lock on one record holds up no other. A piece whose read fails
//   in any other way keeps nothing: its records are read alone, and after HeldReads such reads
//   the piece is tried again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recfile/record_file.h"

namespace rostram {

// Orders the reads of one walk; 0 is below every read of the walk.
using ReadStamp = std::uint64_t;

// How the walk reads. The program always reads with the defaults; tests turn read-ahead off
// (every record read alone, as ReadRecord does) or make the pieces small.
struct ReadAheadLimits {
  bool On = true;
  std::size_t WholeFileBytes = std::size_t{11} << 20;
  std::size_t PieceBytes = std::size_t{64} << 10;
  std::size_t PieceCacheBytes = std::size_t{4} << 20;
  int HeldReads = 64;
  // The listing in passes of a larger file met in no order (list_tree_in_passes.h): the most its
  // links may take (8 bytes a record; 0: never in passes), the memory for the lines of one
  // pass, and the runs of records each read takes.
  std::size_t PassLinkBytes = std::size_t{8} << 20;
  std::size_t PassLineBytes = std::size_t{6} << 20;
  std::size_t PassRunBytes = std::size_t{512} << 10;
};

// For tests only; survives the engine's start-up.
void SetReadAheadLimits(const ReadAheadLimits& limits);
const ReadAheadLimits& CurrentReadAheadLimits();

// Part of the engine's start-up: no walk, no pieces, the memory given back.
void StartReadAhead();
// The walk of `tree` begins; `tree` stays open until EndWalkReads.
void BeginWalkReads(RecordFile& tree);
void EndWalkReads();
// A record as the walk gets it: `Bytes` holds as many bytes as the buffer it was asked with
// and stays valid until the walk's next read; `Stamp` orders the read it came from.
struct WalkRecord {
  const std::uint8_t* Bytes = nullptr;
  ReadStamp Stamp = 0;
};

// Record n as ReadRecord reads it into `buffer` (bytes beyond RecordSize zero), from a piece
// when `rf` is the walk's tree file and the rules above allow it; a record whose piece holds
// all the bytes asked for is given where it lies, without a copy. `linkStamp`: the stamp of the
// bytes that held the link to n.
WalkRecord ReadWalkRecord(RecordFile& rf, std::int32_t n, std::span<std::uint8_t> buffer,
                          ReadStamp linkStamp);

// The records of the walk's tree file `rf` where they lie, when one piece holds them all: read
// now if need be, as the walk's first read would read them, and valid until the walk ends;
// `records`: how many. nullptr where no piece holds them all (a file larger than the budget for
// reading it whole, read-ahead off, another node holding some of it, any failure).
const std::uint8_t* WholeWalkFile(RecordFile& rf, std::int32_t& records);

// The whole records of `rf` before the end its open found (from a file service that does not
// tell, its end now); 0 when the engine cannot tell.
std::int64_t WalkRecordsAtOpen(RecordFile& rf);
// Records first .. first+count-1 of `rf` into `bytes` with one call, as a piece is read, each
// used only as it stood at one moment (steady_reads.h). `unsteady`: the indexes in the run of
// the records that were not read so (another node held them, they changed meanwhile), which
// are to be read alone with ReadRecord. False when the run could not be read at all (the file
// ends sooner, any failure): all its records are then to be read alone.
bool ReadRecordRun(RecordFile& rf, std::int32_t first, std::size_t count, std::uint8_t* bytes,
                   std::vector<std::uint32_t>& unsteady);
// True when record `index` of a run was read steadily, by the run's `unsteady` list.
bool ReadSteadily(const std::vector<std::uint32_t>& unsteady, std::uint32_t index);
// Reads each record of the run from `first` into `bytes` that was not read steadily again
// alone, in place, with ReadRecord; `unsteady` is then empty.
void ReadUnsteadyAlone(RecordFile& rf, std::int32_t first, std::uint8_t* bytes,
                       std::vector<std::uint32_t>& unsteady);
// Gives back the pieces' memory kept from walk to walk, for a walk that needs its own.
void GiveBackWalkMemory();

// Ends the walk's reads however the walk ends.
struct WalkReadsScope {
  explicit WalkReadsScope(RecordFile& tree) { BeginWalkReads(tree); }
  ~WalkReadsScope() { EndWalkReads(); }
  WalkReadsScope(const WalkReadsScope&) = delete;
  WalkReadsScope& operator=(const WalkReadsScope&) = delete;
};

}  // namespace rostram
