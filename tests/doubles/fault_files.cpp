/*
 * Counts file calls and makes chosen ones fail, passing the rest to the POSIX service. Nearly
 * every override first hands its operation and file name to Met, directly or through Injected; Met
 * records the call, applies the kill and read limits, and then looks for a fault. Faults and the
 * call record are separate state: clearing one leaves the other as it was. Set faults before
 * running the code under test, since a fault sees only the calls made after it was added.
 */
#include "doubles/fault_files.h"

#include <signal.h>
#include <unistd.h>

#include "doubles/still_files.h"
#include "platform/stop.h"

namespace rostram::test {

namespace {

// Close counts even when nothing was written to the file, since the record holds only operation
// and name. Locks, seeks and duplicates fall to the default.
bool ChangesTheDisk(FileOp op) {
  switch (op) {
    case FileOp::Create:
    case FileOp::Close:
    case FileOp::Write:
    case FileOp::Commit:
    case FileOp::SetStamp:
    case FileOp::Delete:
    case FileOp::CreateUnnamed:
    case FileOp::Publish:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The displaced service is only remembered for the destructor; calls go to PosixFiles(), so an
// outer double does not see them. Nested doubles must be destroyed in reverse order, or the wrong
// service ends up installed.
FaultInjectingFiles::FaultInjectingFiles()
    : ForwardingFileService(PosixFiles()), displaced_(&Files()) {
  SetFileService(this);
}

FaultInjectingFiles::~FaultInjectingFiles() {
  SetFileService(displaced_);
}

void FaultInjectingFiles::Fail(FileOp op, int nth, DosCode code, std::string_view nameContains,
                               bool fromThenOn) {
  faults_.push_back(Fault{op, nth, code, std::string(nameContains), fromThenOn});
}

// With nth 0 the fault never strikes, because Seen is already 1 at the first comparison.
void FaultInjectingFiles::FillDiskAtWrite(int nth, std::string_view nameContains) {
  faults_.push_back(Fault{FileOp::Write, nth, kShortWrite, std::string(nameContains), false, true});
}

void FaultInjectingFiles::ClearFaults() {
  faults_.clear();
}

int FaultInjectingFiles::Calls(FileOp op, std::string_view nameContains) const {
  int n = 0;
  for (const Call& call : calls_) {
    if (call.Op == op && call.Name.find(nameContains) != std::string::npos) ++n;
  }
  return n;
}

std::vector<std::string> FaultInjectingFiles::NamesOf(FileOp op) const {
  std::vector<std::string> names;
  for (const Call& call : calls_) {
    if (call.Op == op) names.push_back(call.Name);
  }
  return names;
}

// Gives numbers that KillBeforeCall accepts: for Open, Write, Close the result is 2 and 3, and
// KillBeforeCall(2) ends the process with the write not made.
std::vector<long> FaultInjectingFiles::ChangingCalls() const {
  std::vector<long> numbers;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (ChangesTheDisk(calls_[i].Op)) numbers.push_back(static_cast<long>(i + 1));
  }
  return numbers;
}

// Each fault keeps its Seen count: one set for the 3rd read that has seen two still strikes at the
// next matching read. readBoundHit_ also stays.
void FaultInjectingFiles::ResetCalls() {
  calls_.clear();
  reads_ = 0;
}

// The call is recorded before the kill test, so the size of calls_ is its own number, and a
// killBefore_ of 0 matches nothing. The returned pointer leads into faults_, so it holds only
// until a fault is added or the list is cleared.
const FaultInjectingFiles::Fault* FaultInjectingFiles::Met(FileOp op, std::string_view name) {
  calls_.push_back(Call{op, std::string(name)});
  if (AllCalls() == killBefore_) kill(getpid(), SIGKILL);
  // Reads are counted even with no bound set, so a bound set later includes those since the last
  // reset. With a bound of 3, the 4th read throws.
  if (op == FileOp::Read && ++reads_ > readBound_ && readBound_ > 0) {
    readBoundHit_ = true;
    throw ProgramStop{kEndlessRun, false, "read bound"};
  }
  const Fault* met = nullptr;
  for (auto& fault : faults_) {
    if (fault.Op != op || name.find(fault.NameContains) == std::string_view::npos) continue;
    // Every matching fault counts the call, even after an earlier one has struck; the first in the
    // list supplies the answer.
    ++fault.Seen;
    bool hit = fault.FromThenOn ? fault.Seen >= fault.Nth : fault.Seen == fault.Nth;
    if (hit && met == nullptr) met = &fault;
  }
  if (met != nullptr) lastFailedName_ = std::string(name);
  return met;
}

DosCode FaultInjectingFiles::Injected(FileOp op, std::string_view name) {
  const Fault* met = Met(op, name);
  return met != nullptr ? met->Code : kDosOk;
}

DosCode FaultInjectingFiles::LookAtChange(DosFile& f, ChangeMark& mark) {
  return TakenAsSettled(inner_.LookAtChange(f, mark), mark);
}

DosCode FaultInjectingFiles::Open(DosFile& f, std::uint8_t mode) {
  if (DosCode c = Injected(FileOp::Open, f.Name)) return c;
  // The mark is overwritten after the real open has run, whatever code it returned.
  return TakenAsSettled(inner_.Open(f, mode), f.Change);
}

DosCode FaultInjectingFiles::Create(DosFile& f) {
  if (DosCode c = Injected(FileOp::Create, f.Name)) return c;
  return inner_.Create(f);
}

DosCode FaultInjectingFiles::Close(DosFile& f) {
  DosCode c = Injected(FileOp::Close, f.Name);
  // Runs even when a fault was met; the injected code then hides the real result.
  DosCode real = inner_.Close(f);
  return c != kDosOk ? c : real;
}

DosCode FaultInjectingFiles::Seek(DosFile& f, std::int64_t offset) {
  if (DosCode c = Injected(FileOp::Seek, f.Name)) return c;
  return inner_.Seek(f, offset);
}

DosCode FaultInjectingFiles::SeekEnd(DosFile& f, std::int64_t& size) {
  size = 0;
  if (DosCode c = Injected(FileOp::SeekEnd, f.Name)) return c;
  return inner_.SeekEnd(f, size);
}

DosCode FaultInjectingFiles::Read(DosFile& f, void* b, std::size_t n, std::size_t& got) {
  got = 0;
  if (DosCode c = Injected(FileOp::Read, f.Name)) return c;
  return inner_.Read(f, b, n, got);
}

DosCode FaultInjectingFiles::Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) {
  put = 0;
  const Fault* met = Met(FileOp::Write, f.Name);
  if (met == nullptr) return inner_.Write(f, b, n, put);
  // Rounds down: 7 bytes put 3, and a single byte puts none.
  const std::size_t half = n / 2;
  if (met->HalfWritten && half > 0 && inner_.Write(f, b, half, put) == kDosOk) put = half;
  return met->Code;
}

DosCode FaultInjectingFiles::Lock(DosFile& f, std::uint32_t o, std::uint32_t n) {
  if (DosCode c = Injected(FileOp::Lock, f.Name)) return c;
  return inner_.Lock(f, o, n);
}

DosCode FaultInjectingFiles::Unlock(DosFile& f, std::uint32_t o, std::uint32_t n) {
  if (DosCode c = Injected(FileOp::Unlock, f.Name)) return c;
  return inner_.Unlock(f, o, n);
}

DosCode FaultInjectingFiles::Commit(DosFile& f) {
  if (DosCode c = Injected(FileOp::Commit, f.Name)) return c;
  return inner_.Commit(f);
}

DosCode FaultInjectingFiles::Duplicate(DosFile& f, DosFile& copy) {
  if (DosCode c = Injected(FileOp::Duplicate, f.Name)) return c;
  return inner_.Duplicate(f, copy);
}

DosCode FaultInjectingFiles::GetStamp(DosFile& f, std::uint32_t& s) {
  s = 0;
  if (DosCode c = Injected(FileOp::GetStamp, f.Name)) return c;
  return inner_.GetStamp(f, s);
}

DosCode FaultInjectingFiles::SetStamp(DosFile& f, std::uint32_t s) {
  if (DosCode c = Injected(FileOp::SetStamp, f.Name)) return c;
  return inner_.SetStamp(f, s);
}

DosCode FaultInjectingFiles::FindFirst(DosName name, std::uint8_t a, FoundFile& found) {
  found = FoundFile{};
  if (DosCode c = Injected(FileOp::FindFirst, name.Text)) return c;
  return inner_.FindFirst(name, a, found);
}

DosCode FaultInjectingFiles::Delete(DosName name) {
  if (DosCode c = Injected(FileOp::Delete, name.Text)) return c;
  return inner_.Delete(name);
}

DosCode FaultInjectingFiles::CreateUnnamed(DosFile& f, DosName name, Naming naming) {
  if (DosCode c = Injected(FileOp::CreateUnnamed, name.Text)) {
    // An injected failure still names f and leaves it with no open handle, so the caller doesn't
    // find an older descriptor in it.
    AssignName(f, name);
    f.Handle = -1;
    return c;
  }
  return inner_.CreateUnnamed(f, name, naming);
}

DosCode FaultInjectingFiles::Publish(DosFile& f, DosName target) {
  // Faults match the target's name here, not the one f carries.
  if (DosCode c = Injected(FileOp::Publish, target.Text)) return c;
  return inner_.Publish(f, target);
}

}  // namespace rostram::test
