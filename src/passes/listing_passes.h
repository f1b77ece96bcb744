// The listing of a large tree file whose records lie in no order, in passes over the file.
//
// The walk follows the tree's links through pieces of its file (read_ahead.h). Where the
// records lie in the order of their names, as in a file made from a sorted list, that reads
// each piece about once. Where they lie in the order their files were uploaded, as a BBS
// stores them, the links jump across the file; a file too large to be read whole is then read
// one record at a time, a million reads for a million files. Such a file is listed in passes
// instead, each reading the file front to back in runs of records with one call a run:
//   1. The first pass keeps the two links of every record (8 bytes a record). From those links
//      in memory each record of the tree gets its place in the listing (tree_places.h).
//   2. Each later pass formats the lines whose places fall in its range, into memory, as their
//      records go by, and then writes them in their order. The ranges follow one another until
//      every line is written; a range is as long as the lines' memory holds.
//   Where there are several ranges, the second pass instead formats every line and sorts it
//   into its range through a scratch file (lines_through_scratch.h), which each range then
//   reads back: the tree file is read twice, not once a range. Where every link around the
//   file's middle leads further on, as in upload order, the first pass itself sorts the lines,
//   by name, and the tree file is read once. Where the scratch file fails, the ranges not yet
//   written are gathered by passes over the tree file as in 2.
//
// When: read-ahead is on, the file's records take more than the budget for reading a file
// whole, their links fit PassLinkBytes, and more than half of the links of the records around
// the file's middle span 32 records or more (in a file in name order nearly all of them are
// shorter, and the walk through pieces is faster there).
//
// The walk through pieces lists the tree instead whenever the first pass meets what that walk
// has rules of its own for: a link back to a record already met, a link to a record outside
// those the open found, a run that cannot be read with one call (the file has shrunk, any
// failure), memory refused. Nothing is written to the list before the first
// pass is over.
//
// Freshness and locks, as the walk's rules (read_ahead.h) ask: no byte serves another
// directory or a later run; every record is shown as a pass read it after the link that gave
// it its place was read, so never with contents older than the data that linked to it. Lines
// sorted by name in the first pass are kept only where every link of the tree leads further on
// in the file, so that the pass read each record after the one that links to it. A record that a
// node frees and reuses for another file meanwhile is shown with the new file's contents at the
// place the old file had: a walk record by record shows the same when the reuse falls between its
// read of a link and its read of the record the link leads to; in passes that time is the listing
// of the whole directory. A record of a run that was not read as it stood at one moment (another
// node held or wrote it meanwhile, steady_reads.h) is read alone with ReadRecord, with every retry
// of the shared block I/O, so a record another node holds is waited for as in any walk; a later
// pass reads so only the records it needs.
#pragma once

#include <cstdint>

namespace rostram {

// Lists the subtree from record `root` of CurrentDirectory's tree file in passes, and gives
// true and the number of entries listed; false, with nothing written, when the file is not one
// for passes (see above).
bool ListTreeInPasses(std::int32_t root, std::int32_t& listed);

}  // namespace rostram
