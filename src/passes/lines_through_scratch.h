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
//
// Where every link leads further on in the file, as in a file whose records lie in the order
// their files were uploaded, the lines are sorted while the pass for the links goes by, and the
// tree file is read once: the ranges are cut by the first eight characters of the names, at
// names sampled from the whole file before the pass, since the places are not known yet, and
// each entry holds the line's fields packed, a quarter shorter than the line, which is made
// when its range is written. A tree in name order has the names of one range at places that
// follow those of the range before; each range, read back, must have exactly those places, each
// with its line. From the first range that has not (a tree not in the system's order of names,
// a chunk damaged), the lines are sorted by place as above. A record is read after the one that
// links to it, so its line is never older than the link that gave it its place; where a link of the
// tree leads back, the lines sorted by name are dropped, and sorted by place in a pass of their
// own.
#pragma once

#include <cstdint>
#include <memory>

#include "passes/pass_parts.h"

namespace rostram {

inline constexpr const char* kScratchLinesName = "LINES.$$$";

// Writes the lines of the places [from, count) to the report, range by range, `perRange`
// places a range (the last one shorter); gives the first place whose line is not written:
// count when all are, `from` when nothing was because sorting does not pay (a single range) or
// cannot be done (shares too small for chunks worth a call, no scratch file, no room for it, a
// failed write).
std::int32_t WriteLinesThroughScratch(PassFile& f, const std::int32_t* places, std::int32_t from,
                                      std::int32_t count, std::int32_t perRange, LineStore& store);

// The lines of every record sorted into ranges by name as the pass for the links reads them,
// in half of the store's memory and the scratch file.
class LinesByName {
 public:
  LinesByName();
  LinesByName(const LinesByName&) = delete;
  LinesByName& operator=(const LinesByName&) = delete;
  ~LinesByName();

  // Cuts the ranges at names sampled from the file and makes the scratch file; false, sorting
  // nothing, where the file is too small for a sample worth taking, the sample cannot be read,
  // the ranges would be too many or their shares too small, or there is no scratch file or no
  // room for it.
  bool Start(PassFile& f, LineStore& store);
  // Record `record`'s line, from its entry as the pass read it; sorting ends at a failed write.
  void Take(std::int32_t record, EntryView e);
  // Writes the lines of the places [0, count) range by range, as long as each range holds
  // exactly the places that follow the one before; gives the first place whose line is not
  // written (0 when sorting ended or never started).
  std::int32_t Write(PassFile& f, const std::int32_t* places, std::int32_t count, LineStore& store);
  // Drops the lines sorted, and the scratch file.
  void End();
  // Whether lines are being sorted (Start succeeded, and no write has failed since).
  bool Sorts() const { return sorting_ != nullptr; }
  // The mean length of the lines of the sample that Start took; 0 where it took none.
  double SampledLine() const { return sampledLine_; }

 private:
  struct Sorting;
  std::unique_ptr<Sorting> sorting_;
  double sampledLine_ = 0;
};

}  // namespace rostram
