// The POSIX file service as the program gets it (PosixFiles): every call is first a stop point
// of a signal that ends the run (signals.h), so a run that was told to end goes no further
// than the next file it touches. Close and Unlock are not: they only give things back (a
// region another node waits for, a temporary file that must go), destructors close files
// while a stop unwinds, and the shut-down relies on both.
#pragma once

#include "platform/files.h"
#include "platform/signals.h"

namespace rostram {

class SignalStopFiles final : public ForwardingFileService {
 public:
  using ForwardingFileService::ForwardingFileService;

  DosCode Open(DosFile& f, std::uint8_t mode) override {
    TakeSignalStop();
    return inner_.Open(f, mode);
  }
  DosCode Create(DosFile& f) override {
    TakeSignalStop();
    return inner_.Create(f);
  }
  DosCode Seek(DosFile& f, std::int64_t offset) override {
    TakeSignalStop();
    return inner_.Seek(f, offset);
  }
  DosCode SeekEnd(DosFile& f, std::int64_t& size) override {
    TakeSignalStop();
    return inner_.SeekEnd(f, size);
  }
  DosCode Read(DosFile& f, void* b, std::size_t n, std::size_t& got) override {
    TakeSignalStop();
    return inner_.Read(f, b, n, got);
  }
  DosCode Write(DosFile& f, const void* b, std::size_t n, std::size_t& put) override {
    TakeSignalStop();
    return inner_.Write(f, b, n, put);
  }
  DosCode Lock(DosFile& f, std::uint32_t o, std::uint32_t n) override {
    TakeSignalStop();
    return inner_.Lock(f, o, n);
  }
  DosCode Commit(DosFile& f) override {
    TakeSignalStop();
    return inner_.Commit(f);
  }
  DosCode Duplicate(DosFile& f, DosFile& copy) override {
    TakeSignalStop();
    return inner_.Duplicate(f, copy);
  }
  DosCode GetStamp(DosFile& f, std::uint32_t& s) override {
    TakeSignalStop();
    return inner_.GetStamp(f, s);
  }
  DosCode SetStamp(DosFile& f, std::uint32_t s) override {
    TakeSignalStop();
    return inner_.SetStamp(f, s);
  }
  DosCode FindFirst(DosName name, std::uint8_t a, FoundFile& found) override {
    TakeSignalStop();
    return inner_.FindFirst(name, a, found);
  }
  DosCode Delete(DosName name) override {
    TakeSignalStop();
    return inner_.Delete(name);
  }
  DosCode CreateUnnamed(DosFile& f, DosName name, Naming naming) override {
    TakeSignalStop();
    return inner_.CreateUnnamed(f, name, naming);
  }
  DosCode Publish(DosFile& f, DosName target) override {
    TakeSignalStop();
    return inner_.Publish(f, target);
  }
  DosCode TakeOwnerOf(DosFile& f, const DosFile& model) override {
    TakeSignalStop();
    return inner_.TakeOwnerOf(f, model);
  }
};

}  // namespace rostram
