// A file service for whole-run fault tests: it forwards to the real one and counts what the
// run does, and on request fails one chosen write as a full disk does, ends the process with
// SIGKILL before a chosen call, or stops a run that reads on and on.
//
// Only the platform layer is used, so the fuzz target shares it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"

namespace rostram::reliability {

// Exit code of a run that the read bound stopped: no code of the program uses it.
inline constexpr int kEndlessRun = 250;

class FaultyFiles : public ForwardingFileService {
 public:
  FaultyFiles() : ForwardingFileService(PosixFiles()) {}

  // Counts since construction.
  long Calls = 0;
  long Reads = 0;
  long Writes = 0;
  // Names of the files written, one per write, in order.
  std::vector<std::string> WrittenNames;
  // Numbers (from 1) of the calls that change what is on disk: writes, creates, publishes,
  // deletes, commits, closes and time stamps set.
  std::vector<long> ChangingCalls;

  // Write number FailWrite (from 1) takes half its bytes and answers 101, as a full disk does.
  long FailWrite = 0;
  std::string FailedWriteName;
  // SIGKILL just before call number KillAtCall (from 1).
  long KillAtCall = 0;
  // Reads past this bound stop the run with kEndlessRun; 0 for no bound.
  long ReadBound = 0;
  bool BoundHit = false;

  DosCode Open(DosFile& f, std::uint8_t mode) override {
    Tick();
    return inner_.Open(f, mode);
  }
  DosCode Create(DosFile& f) override {
    Tick(true);
    return inner_.Create(f);
  }
  DosCode Close(DosFile& f) override {
    Tick(true);
    return inner_.Close(f);
  }
  DosCode Seek(DosFile& f, std::int64_t offset) override {
    Tick();
    return inner_.Seek(f, offset);
  }
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override {
    Tick();
    return inner_.SeekEnd(f, size);
  }
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    Tick();
    if (++Reads > ReadBound && ReadBound > 0) {
      BoundHit = true;
      throw ProgramStop{kEndlessRun, false, "read bound"};
    }
    return inner_.Read(f, b, n, got);
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    Tick(true);
    ++Writes;
    WrittenNames.push_back(f.Name);
    if (Writes == FailWrite) {
      FailedWriteName = f.Name;
      std::size_t half = n / 2;
      DosCode code = half == 0 ? kDosOk : inner_.Write(f, b, half, put);
      if (code == kDosOk) put = half;
      return kShortWrite;
    }
    return inner_.Write(f, b, n, put);
  }
  DosCode Lock(DosFile& f, std::uint32_t o, std::uint32_t n) override {
    Tick();
    return inner_.Lock(f, o, n);
  }
  DosCode Unlock(DosFile& f, std::uint32_t o, std::uint32_t n) override {
    Tick();
    return inner_.Unlock(f, o, n);
  }
  DosCode Commit(DosFile& f) override {
    Tick(true);
    return inner_.Commit(f);
  }
  DosCode Duplicate(DosFile& f, DosFile& copy) override {
    Tick();
    return inner_.Duplicate(f, copy);
  }
  DosCode GetStamp(DosFile& f, std::uint32_t& s) override {
    Tick();
    return inner_.GetStamp(f, s);
  }
  DosCode SetStamp(DosFile& f, std::uint32_t s) override {
    Tick(true);
    return inner_.SetStamp(f, s);
  }
  DosCode FindFirst(DosName name, std::uint8_t a, FoundFile& found) override {
    Tick();
    return inner_.FindFirst(name, a, found);
  }
  DosCode Delete(DosName name) override {
    Tick(true);
    return inner_.Delete(name);
  }
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    Tick(true);
    return inner_.CreateUnnamed(f, name, naming);
  }
  DosCode Publish(DosFile& f, DosName target) override {
    Tick(true);
    return inner_.Publish(f, target);
  }

 private:
  void Tick(bool changing = false) {
    if (++Calls == KillAtCall) kill(getpid(), SIGKILL);
    if (changing) ChangingCalls.push_back(Calls);
  }
};

}  // namespace rostram::reliability
