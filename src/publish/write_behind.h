// Writes of one open file made by a helper thread while the run goes on, for a scratch file
// that is written whole before any of it is read back.
//
// A write of a fresh part of a file costs the host about as much as making the bytes it holds:
// for the lines of a large directory sorted through a scratch file, a tenth of the run. Handed
// to a helper, those writes are made while the run reads the tree file and sorts the next
// lines. The caller leaves the bytes of a write untouched until WaitFor gives it back, and
// reads nothing of the file before WaitForAll.
//
// The helper is started only for a file of the host's own file service: where a service stands
// in for it (a test's, which counts or fails calls), Start says no and the caller writes through
// that service itself, so the service sees every write as the run makes it. The helper thread
// has every signal blocked, which it keeps: a signal stays the run's own, and a blocking call of
// the run still returns with EINTR. It touches nothing but the descriptor, the bytes it is given
// and this object's own state; the destructor waits for every write and ends it, so that the
// descriptor is never closed under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace rostram {

class WriteBehind {
 public:
  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // Starts the helper for the open file f; false where f is not a file of the host's own
  // service, or no thread can be started.
  bool Start(const DosFile& f);
  bool Started() const { return helper_.joinable(); }
  // Hands over a write of `count` bytes from `bytes` at `at`; gives its number, from 1 on.
  std::uint64_t Write(const void* bytes, std::size_t count, std::int64_t at);
  // Waits until write `number`, and every one before it, is made; false where any write since
  // Start failed (its code is Failure()).
  bool WaitFor(std::uint64_t number);
  bool WaitForAll() { return WaitFor(asked_); }
  DosCode Failure() const;

 private:
  struct Asked {
    const void* Bytes;
    std::size_t Count;
    std::int64_t At;
  };
  void Serve();
  void Stop();

  int fd_ = -1;
  std::thread helper_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Asked> waiting_;
  std::uint64_t asked_ = 0;  // writes handed over
  std::uint64_t made_ = 0;   // writes made or failed, in order
  int failed_ = 0;           // the errno of the first write that failed
  bool ending_ = false;
};

// For tests: helpers are started behind a service that stands in for the host's too, which then
// sees none of the writes they make; false puts the program's own rule back.
void WriteBehindAnyService(bool on);

}  // namespace rostram
