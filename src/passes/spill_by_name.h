// The lines of a file whose every link leads further on (upload order) sorted into buckets by
// name while the pass for the links reads them, so that the tree file is read once.
//
// The buckets are cut at names sampled from the whole file before the pass, since the ranks are
// not known yet; each entry holds the line's fields packed, a quarter shorter than the line. A
// tree in name order has the names of one bucket at ranks that follow those of the bucket
// before; each bucket read back must hold exactly those ranks, each with its line. From the
// first that does not (a tree not in the system's order of names, a damaged spill run), the lines
// are sorted by rank instead (spill_by_rank.h). A line is never older than the link that gave it
// its rank: the lines sorted by name are used only where every link leads further on in the file.
#pragma once

#include <cstdint>
#include <memory>

#include "passes/line_buffer.h"
#include "passes/pass_file.h"

namespace rostram {

// The lines of every record sorted into buckets by name as the pass for the links reads them,
// in half of the buffer's memory and the spill file.
class LinesByName {
 public:
  LinesByName();
  LinesByName(const LinesByName&) = delete;
  LinesByName& operator=(const LinesByName&) = delete;
  ~LinesByName();

  // Cuts the buckets at names sampled from the file and makes the spill file; false, sorting
  // nothing, where the file is too small for a sample worth taking, the sample cannot be read,
  // the buckets would be too many or too small, or there is no spill file or no
  // room for it.
  bool Start(PassFile& f, LineBuffer& buffer);
  // Record `record`'s line, from its entry as the pass read it; sorting ends at a failed write.
  void Take(std::int32_t record, EntryView e);
  // Writes the lines of the ranks [0, count) bucket by bucket, as long as each bucket holds
  // exactly the ranks that follow the one before; gives the first rank whose line is not
  // written (0 when sorting ended or never started).
  std::int32_t Write(PassFile& f, const std::int32_t* ranks, std::int32_t count,
                     LineBuffer& buffer);
  // Drops the lines sorted, and the spill file.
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
