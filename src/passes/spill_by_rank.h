// The lines of a file listed in passes sorted into buckets by rank through the spill file
// (spill_file.h): the tree file is read twice in all, not once a bucket, and the lines are
// written once more and read once more. Where the spill file cannot be made, written or read
// back whole, the buckets not yet written are gathered from the tree file as before; the list
// is the same, only slower to make.
#pragma once

#include <cstdint>

#include "passes/line_buffer.h"
#include "passes/pass_file.h"

namespace rostram {

// Writes the lines of the ranks [from, count) to the report, bucket by bucket, `perBucket`
// ranks a bucket (the last one shorter); gives the first rank whose line is not written:
// count when all are, `from` when nothing was because sorting does not pay (a single bucket) or
// cannot be done (buckets too small for runs worth a call, no spill file, no room for it, a
// failed write).
std::int32_t WriteLinesSpilledByRank(PassFile& f, const std::int32_t* ranks, std::int32_t from,
                                     std::int32_t count, std::int32_t perBucket,
                                     LineBuffer& buffer);

}  // namespace rostram
