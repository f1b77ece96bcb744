// A file service for fault tests: real files underneath, chosen calls failing on top, and a
// record of every call. The same double serves a unit test of one subsystem and a whole run
// (tests/reliability, the fuzz target): it needs nothing of the program but the platform layer.
//
//   FaultInjectingFiles files;                       // installed until it goes out of scope
//   files.Fail(FileOp::Read, 3, 5, "FILEDIR.SL2");   // the 3rd read of FILEDIR.SL2 answers 5
//   files.Fail(FileOp::Write, 1, 101, "", true);     // every write from the 1st on: disk full
//   files.FillDiskAtWrite(4);                        // the 4th write puts half and answers 101
//   files.KillBeforeCall(120);                       // SIGKILL just before the 120th call
//   files.StopAfterReads(100000);                    // a run that reads on and on is stopped
//   ... run the code ...
//   EXPECT_EQ(files.Calls(FileOp::Lock), 0);          // it took no lock
//
// A failed call does not reach the real service (nothing is transferred, got/put are 0), except
// Close, which still closes so no descriptor leaks, and a write that fills the disk, which puts
// half its bytes. Every call is counted, failed or not, and numbered from 1 in the order made;
// the host additions that only look or change no bytes (LookAtPublishTarget, TakeOwnerOf,
// SetForeignLockCheck, LookAtChange, FindForeignLock) are passed on uncounted. The files lie
// still between the test's own writes (still_files.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace rostram::test {

// Exit code of a run that StopAfterReads stopped: no code of the program uses it.
inline constexpr int kEndlessRun = 250;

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
  // Wraps the POSIX service and installs itself; the destructor puts back the service it
  // displaced.
  FaultInjectingFiles();
  ~FaultInjectingFiles() override;
  FaultInjectingFiles(const FaultInjectingFiles&) = delete;
  FaultInjectingFiles& operator=(const FaultInjectingFiles&) = delete;

  // The nth call (from 1) of `op` on a name containing `nameContains` (any name when empty)
  // answers `code`; with `fromThenOn` so does every later one. Calls are counted from the
  // moment the fault is set.
  void Fail(FileOp op, int nth, DosCode code, std::string_view nameContains = {},
            bool fromThenOn = false);
  // The nth write (from 1; 0 for none) on a name containing `nameContains` puts the first half
  // of its bytes and answers 101, as a disk that fills during the write does.
  void FillDiskAtWrite(int nth, std::string_view nameContains = {});
  void ClearFaults();
  // Ends the process with SIGKILL just before call number `call`, as a power cut would.
  void KillBeforeCall(long call) { killBefore_ = call; }
  // A read beyond the first `reads` stops the run (ProgramStop, exit code kEndlessRun), so a
  // run that does not end is caught; 0 for no bound.
  void StopAfterReads(long reads) { readBound_ = reads; }
  // The bound stopped the run.
  bool ReadBoundHit() const { return readBoundHit_; }

  // Calls of `op` so far (on names containing `nameContains`, when given).
  int Calls(FileOp op, std::string_view nameContains = {}) const;
  // Calls of every kind so far: the number of the last one.
  long AllCalls() const { return static_cast<long>(calls_.size()); }
  // The names that the calls of `op` were made on, in order (the files written, for Write).
  std::vector<std::string> NamesOf(FileOp op) const;
  // The numbers of the calls that change what is on disk: creates, writes, commits, closes,
  // time stamps set, deletes, publishes.
  std::vector<long> ChangingCalls() const;
  // The name of the last call a fault failed ("" while none has).
  const std::string& LastFailedName() const { return lastFailedName_; }
  // Forgets the counted calls, and numbers them from 1 again (the faults stay).
  void ResetCalls();

  DosCode Open(DosFile& f, std::uint8_t mode) override;
  // The test's files lie still (still_files.h): every change mark counts as settled.
  DosCode LookAtChange(DosFile& f, ChangeMark& mark) override;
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
    bool HalfWritten = false;  // the write puts half its bytes before it fails
    int Seen = 0;
  };
  struct Call {
    FileOp Op;
    std::string Name;
  };

  // Counts the call, kills or stops where asked to, and gives the fault it meets (nullptr: let
  // it through).
  const Fault* Met(FileOp op, std::string_view name);
  // The code the call must fail with (0: let it through).
  DosCode Injected(FileOp op, std::string_view name);

  FileService* displaced_;
  std::vector<Fault> faults_;
  std::vector<Call> calls_;
  std::string lastFailedName_;
  long reads_ = 0;
  long killBefore_ = 0;
  long readBound_ = 0;
  bool readBoundHit_ = false;
};

}  // namespace rostram::test
