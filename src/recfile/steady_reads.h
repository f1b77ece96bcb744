// Records read as each stood at one moment.
//
// A node rewrites a record under a lock of it, in one write or in two; on DOS a read of bytes
// that another node holds locked fails and is made again, so a record is never seen half
// rewritten. On the host a read of many records is copied page by page, and a node that writes
// meanwhile can leave one record with bytes from before its write and bytes from after it. So
// every read of records looks again after it has read:
//   - with several nodes, for locks that other open files hold over its bytes: a record under
//     such a lock is not used as read;
//   - at the file's change mark (files.h): when it was settled before the read and has not
//     moved since, no write touched the file meanwhile, and the read stands. That costs one
//     look at the file's status, and is all a file that no node writes ever costs.
//   - otherwise the records are read a second time and compared: a record that differs between
//     the two reads, or that a lock covered at either look, is not used as read. A record that
//     two reads found the same, with no lock over it at the looks after them, was read at one
//     moment (a node that rewrites it in two writes under its lock holds the lock across the
//     second read's look). Where no locks are used, an update made in two writes without a
//     lock can still be seen half made, and is not promised.
// The records that were not read steadily are named, to be read again alone (with the retries
// and pauses of the shared block I/O); the others are used as read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace rostram {

// Part of the engine's start-up: the memory of the second reads given back.
void StartSteadyReads();

// Reads `count` records of `unit` bytes each from byte `offset` of `file` into `bytes`. 0, or
// the code of a read that could not be made at all (the file ends sooner, any failure but
// another node's lock). On 0, `unsteady` holds the indexes (from 0, ascending) of the records
// that were not read steadily; their bytes in `bytes` are not to be used.
DosCode ReadSteadyRecords(DosFile& file, std::int64_t offset, std::uint8_t* bytes, std::size_t unit,
                          std::size_t count, std::vector<std::uint32_t>& unsteady);

// One record of `count` bytes, read steadily as above, looking again a few times while it
// changes; 33 when another node holds it or it changed at every look, as DOS answers a read
// of bytes that are locked.
DosCode ReadSteadyRecord(DosFile& file, std::int64_t offset, void* destination, std::size_t count);

}  // namespace rostram
