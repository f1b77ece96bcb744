// A file service for fault tests: real files underneath, chosen calls failing on top.
//
//   FaultInjectingFiles files;                       // installed until it goes out of scope
//   files.Fail(FileOp::Read, 3, 5, "FILEDIR.SL2");   // the 3rd read of FILEDIR.SL2 answers 5
//   files.Fail(FileOp::Write, 1, 101, "", true);     // every write from the 1st on: disk full
//   ... run the code ...
//   EXPECT_EQ(files.Calls(FileOp::Lock), 0);          // it took no lock
//
// A failed call does not reach the real service (nothing is transferred, got/put are 0), except
// Close, which still closes so no descriptor leaks. Every call is counted, failed or not.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace rostram::test {

enum class FileOp {
  Open,
  Create,
  Close,
  Seek,
  SeekEnd,
  Read,
  Write,
  Lock,
  Unlock,
  Commit,
  Duplicate,
  GetStamp,
  SetStamp,
  FindFirst,
  Delete,
  CreateUnnamed,
  Publish,
};

class FaultInjectingFiles : public ForwardingFileService {
 public:
  // Wraps the POSIX service and installs itself; the destructor puts back the service that was
  // current before.
  FaultInjectingFiles();
  ~FaultInjectingFiles() override;
  FaultInjectingFiles(const FaultInjectingFiles&) = delete;
  FaultInjectingFiles& operator=(const FaultInjectingFiles&) = delete;

  // The nth call (from 1) of `op` on a name containing `nameContains` (any name when empty)
  // answers `code`; with `fromThenOn` so does every later one. Calls are counted from the
  // moment the fault is set.
  void Fail(FileOp op, int nth, DosCode code, std::string_view nameContains = {},
            bool fromThenOn = false);
  void ClearFaults();

  // Calls of `op` so far (on names containing `nameContains`, when given).
  int Calls(FileOp op, std::string_view nameContains = {}) const;
  // Forgets the counted calls (the faults stay).
  void ResetCalls();

  DosCode Open(DosFile& f, std::uint8_t mode) override;
  DosCode Create(DosFile& f) override;
  DosCode Close(DosFile& f) override;
  DosCode Seek(DosFile& f, std::int64_t offset) override;
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override;
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override;
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override;
  DosCode Lock(DosFile& f, std::uint32_t o, std::uint32_t n) override;
  DosCode Unlock(DosFile& f, std::uint32_t o, std::uint32_t n) override;
  DosCode Commit(DosFile& f) override;
  DosCode Duplicate(DosFile& f, DosFile& copy) override;
  DosCode GetStamp(DosFile& f, std::uint32_t& s) override;
  DosCode SetStamp(DosFile& f, std::uint32_t s) override;
  DosCode FindFirst(DosName name, std::uint8_t a, FoundFile& found) override;
  DosCode Delete(DosName name) override;
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override;
  DosCode Publish(DosFile& f, DosName target) override;

 private:
  struct Fault {
    FileOp Op;
    int Nth;
    DosCode Code;
    std::string NameContains;
    bool FromThenOn;
    int Seen = 0;
  };

  // Counts the call and answers the code it must fail with (0: let it through).
  DosCode Injected(FileOp op, std::string_view name);

  FileService* displaced_;
  std::vector<Fault> faults_;
  std::vector<std::pair<FileOp, std::string>> calls_;
};

}  // namespace rostram::test
