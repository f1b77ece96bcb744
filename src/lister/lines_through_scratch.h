// The lines of a file listed in passes (listing_passes.h), sorted into their ranges through a
// scratch file.
//
// Gathering each range of places from the tree file reads the whole file once a range: a
// million files in upload order, 256 MB, about fourteen times. Instead, after the pass for the
// links, one pass formats every line and sorts it by its place into its range's share of the
// lines' memory; a share that is full goes to the end of the scratch file as a chunk. Each
// range then reads back only its own chunks, puts its lines in their order and writes them. The
// tree file is read twice in all; the lines are written once more and read once more.
//
// The scratch file, LINES.$$$, is made unnamed in the current directory, as the swap file is,
// and goes when it is closed: it is never left behind and never follows a link of that name.
// It takes about as much room on the disk as the directory's part of the list, while that part
// is still to be written: it is used only on a disk with room for both, so that a disk with
// room for the list alone keeps it for the list. Where it cannot be made, written or read back
// whole, the ranges not yet written are gathered from the tree file as before; the list is
// the same, only slower to make.
//
// Freshness is that of the passes: a line is formatted from its record as the sorting pass
// read it, after the pass that read the links giving it its place; a run another node holds
// part of has the records it needs read alone, with every retry.
#pragma once

#include <cstdint>

#include "lister/pass_parts.h"

namespace rostram {

inline constexpr const char* kScratchLinesName = "LINES.$$$";

// Writes the lines of the places [0, count) to the report, range by range, `perRange` places
// a range (the last one shorter); gives the first place whose line is not written: count when
// all are, 0 when nothing was because sorting does not pay (a single range) or cannot be done
// (shares too small for chunks worth a call, no scratch file, no room for it, a failed write).
std::int32_t WriteLinesThroughScratch(PassFile& f, const std::int32_t* places, std::int32_t count,
                                      std::int32_t perRange, LineStore& store);

}  // namespace rostram
