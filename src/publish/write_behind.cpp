#include "publish/write_behind.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "publish/quiet_thread.h"

namespace rostram {

namespace {

std::atomic<bool> anyService{false};

// The errno kept for a write that put no byte and told no reason.
constexpr int kNoByteWritten = -1;

// 0, or the errno of the failure.
int WriteWhole(int fd, const void* bytes, std::size_t count, std::int64_t at) {
  const auto* p = static_cast<const char*>(bytes);
  std::size_t put = 0;
  while (put < count) {
    const ssize_t n = pwrite(fd, p + put, count - put, static_cast<off_t>(at) + put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kNoByteWritten;
    put += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

WriteBehind::~WriteBehind() {
  Stop();
}

bool WriteBehind::Start(const DosFile& f) {
  Stop();
  if ((&Files() != &PosixFiles() && !anyService.load()) || !IsOpen(f)) return false;
  fd_ = f.Handle;
  asked_ = made_ = 0;
  failed_ = 0;
  ending_ = false;
  try {
    helper_ = StartQuietThread([this] { Serve(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::uint64_t WriteBehind::Write(const void* bytes, std::size_t count, std::int64_t at) {
  std::lock_guard<std::mutex> lock(lock_);
  waiting_.push_back({bytes, count, at});
  changed_.notify_all();
  return ++asked_;
}

bool WriteBehind::WaitFor(std::uint64_t number) {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait(lock, [&] { return made_ >= number; });
  return failed_ == 0;
}

DosCode WriteBehind::Failure() const {
  std::lock_guard<std::mutex> lock(lock_);
  if (failed_ == 0) return kDosOk;
  return failed_ == kNoByteWritten ? kShortWrite : DosCodeFromErrno(failed_);
}

// Once a write has failed, the later ones are counted as made but not tried: the file is not
// as the caller wrote it whatever they do.
void WriteBehind::Serve() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    changed_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    const Asked asked = waiting_.front();
    waiting_.pop_front();
    const bool tried = failed_ == 0;
    lock.unlock();
    const int err = tried ? WriteWhole(fd_, asked.Bytes, asked.Count, asked.At) : 0;
    lock.lock();
    if (err != 0) failed_ = err;
    ++made_;
    changed_.notify_all();
  }
}

// Every write handed over is made first.
void WriteBehind::Stop() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    ending_ = true;
    changed_.notify_all();
  }
  helper_.join();
}

void WriteBehindAnyService(bool on) {
  anyService.store(on);
}

}  // namespace rostram
