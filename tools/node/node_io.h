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

[[noreturn]] void Fail(const std::string& message);
void SleepMs(int ms);

}  // namespace node
