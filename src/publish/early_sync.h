// Syncs of a growing file made while the run goes on writing it.
//
// A list of 72 MB takes 50 ms to sync at the end even when every byte was handed to the disk as
// it was written: the sync waits for the device to put down what its cache holds. Synced in
// parts while the run still writes, the list leaves only its last part for the sync before its
// name.
//
// One helper thread makes the syncs, one at a time, with every signal blocked, so signals stay
// the run's own and a blocking call of the run still returns with EINTR. It touches nothing but
// the descriptors it is asked to sync, and FinishEarlySyncs waits for every sync of a
// descriptor, asked for or under way, so a descriptor is never closed under it. The first sync
// of a descriptor that fails is kept for FinishEarlySyncs: once a sync has met a write error, a
// later sync of the same open file may not meet it again. Where no thread can be started, no
// sync is made early, and the sync before the name does it all.
#pragma once

#include <cstdint>

namespace rostram {

// A sync of `fd`'s data after the one under way, if there is one; never waits. False where no
// helper thread could be started, and no sync is made early.
bool AskEarlySync(int fd);
// Waits for every sync of `fd`; gives the errno of the first that failed since the last call
// for `fd`, or 0.
int FinishEarlySyncs(int fd);

// How many bytes a published file grows by between two early syncs.
std::int64_t EarlySyncStep();

// For tests: the step, and the call that syncs a file's data (fdatasync, or a fault); 0 and
// nullptr put the program's own back.
using SyncCall = int (*)(int fd);
void SetEarlySyncs(std::int64_t step, SyncCall call);

}  // namespace rostram
