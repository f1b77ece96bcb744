// The file service of a setup check: the program's own, made unable to change anything.
//
// Every open is made for reading only, and answers what the run's read-write open would have
// answered (a file the run could not write is refused as the run's open is). Every write,
// create, publish, lock, unlock, commit, time stamp, owner change and delete answers 5, as a
// file the run may not touch does, and is counted. The files a run makes that a check needs
// too are made when and where the run's would be (their directory answers as it would), but
// with no name in any directory at all: the scratch files (the swap file of the virtual memory,
// the lines of a large directory) in memory, and the list itself nowhere, its bytes taken and
// dropped, so that a check walks every tree as a run does without keeping the list.
#pragma once

#include <set>

#include "platform/files.h"

namespace rostram {

class ReadOnlyFiles : public ForwardingFileService {
 public:
  explicit ReadOnlyFiles(FileService& inner) : ForwardingFileService(inner) {}

  DosCode Open(DosFile& f, std::uint8_t mode) override;
  DosCode Create(DosFile& f) override;
  DosCode Close(DosFile& f) override;
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override;
  DosCode Lock(DosFile& f, std::uint32_t o, std::uint32_t n) override;
  DosCode Unlock(DosFile& f, std::uint32_t o, std::uint32_t n) override;
  DosCode Commit(DosFile& f) override;
  DosCode SetStamp(DosFile& f, std::uint32_t s) override;
  DosCode Delete(DosName name) override;
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override;
  DosCode Publish(DosFile& f, DosName target) override;
  DosCode TakeOwnerOf(DosFile& f, const DosFile& model) override;

  // The calls refused so far: each would have changed a file.
  int Refused() const { return refused_; }

 private:
  DosCode Refuse();
  bool IsScratch(const DosFile& f) const { return scratch_.count(f.Handle) != 0; }
  bool IsDropped(const DosFile& f) const { return dropped_.count(f.Handle) != 0; }

  int refused_ = 0;
  std::set<int> scratch_;  // descriptors of scratch files in memory
  std::set<int> dropped_;  // descriptors of lists whose bytes go nowhere
};

}  // namespace rostram
