// The file access of a BBS node: deny-none opens, open-file-description region locks, and
// whole transfers at byte offsets.
//
// A node never blocks in the kernel on a lock: it tries, and retries after a short pause while
// the region is held elsewhere, as the BBS itself does. Each transfer checks, as DOS with SHARE
// does, that no other open file holds a lock over its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace node {

struct NodeFile {
  std::string Path;
  int Fd = -1;
  // Where the records lie, once a job has read the FileHeader: the hold log names a region by
  // them (0: not known).
  std::int32_t DataOffset = 0;
  std::uint16_t RecordSize = 0;
};

// Opens an existing file read/write (deny-none: no exclusion beyond region locks). Exits the
// tool with a message when the file cannot be opened.
NodeFile OpenShared(const std::string& path);
void CloseShared(NodeFile& f);

// Locks [offset, offset + length) for writing, retrying every few milliseconds while another
// open file holds an overlapping lock. Gives up (false) after `patienceMs`.
bool LockRegion(NodeFile& f, std::int64_t offset, std::int64_t length, int patienceMs = 60000);
void UnlockRegion(NodeFile& f, std::int64_t offset, std::int64_t length);

// Whole reads and writes; a transfer over bytes locked through another open file waits for
// them. Both exit the tool with a message on a hard failure.
void ReadAt(NodeFile& f, void* buffer, std::size_t count, std::int64_t offset);
void WriteAt(NodeFile& f, const void* buffer, std::size_t count, std::int64_t offset);
std::int64_t FileSize(NodeFile& f);

// The log of holds: from StartHoldLog on, every region this node locks and then unlocks gives
// one line when it is let go, written after the unlock so that the log never lengthens a hold:
//
//   taken_us=T held_us=H waited_us=W offset=O length=L header|record N|region
//
// T is when the lock was taken, in microseconds of CLOCK_MONOTONIC (one clock for every process
// of the machine, so logs of several nodes and a traced run line up); H how long it was held; W
// how long the node tried before it got it. The region is the FileHeader (offset 0, length 12),
// record N (a whole record, once the job knows where the records lie) or any other region.
// Lines are buffered and written out at StopHoldLog, or as the buffer fills. Off unless started.
void StartHoldLog(const std::string& path);
void StopHoldLog();

[[noreturn]] void Fail(const std::string& message);
void SleepMs(int ms);
// Microseconds of CLOCK_MONOTONIC.
std::int64_t MonotonicUs();

}  // namespace node
