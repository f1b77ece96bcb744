/*
 * Takes byte-range locks on shared files, moves whole blocks at given offsets and can log how long
 * locks were held. LockRegion and UnlockRegion go through SetLock, which tries once without
 * blocking; ReadAt and WriteAt pass WaitUntilFree before they transfer. The log and the list of
 * open holds are process-wide: LockRegion adds a hold, and UnlockRegion removes it and has LogHold
 * write its line. Hard errors end the process through Fail.
 */
#include "node_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

namespace node {

namespace {

constexpr int kRetryMs = 5;

// The hold log, when started, and the holds taken and not yet let go: a job nests at most a
// record's lock inside the header's.
std::FILE* holdLog = nullptr;
struct Hold {
  int Fd;
  std::int64_t Offset;
  std::int64_t Length;
  std::int64_t TakenUs;
  std::int64_t WaitedUs;
};
std::vector<Hold> holds;

// A record is named only if the range is exactly one record on a record boundary: with DataOffset
// 512 and RecordSize 256, offset 1024 gives (1024 - 512) / 256 + 1 = record 3.
void LogHold(const NodeFile& f, const Hold& h, std::int64_t releasedUs) {
  std::fprintf(holdLog, "taken_us=%lld held_us=%lld waited_us=%lld offset=%lld length=%lld ",
               static_cast<long long>(h.TakenUs), static_cast<long long>(releasedUs - h.TakenUs),
               static_cast<long long>(h.WaitedUs), static_cast<long long>(h.Offset),
               static_cast<long long>(h.Length));
  if (h.Offset == 0 && h.Length == 12) {
    std::fputs("header\n", holdLog);
  } else if (f.RecordSize > 0 && h.Length == f.RecordSize && h.Offset >= f.DataOffset &&
             (h.Offset - f.DataOffset) % f.RecordSize == 0) {
    std::fprintf(holdLog, "record %lld\n",
                 static_cast<long long>((h.Offset - f.DataOffset) / f.RecordSize + 1));
  } else {
    std::fputs("region\n", holdLog);
  }
}

// False means only that another open file holds a conflicting lock; other errors end the tool.
bool SetLock(NodeFile& f, short type, std::int64_t offset, std::int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  while (fcntl(f.Fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    Fail("lock on " + f.Path + ": " + std::strerror(errno));
  }
  return true;
}

// True when an open file other than ours holds a lock over the range.
bool HeldElsewhere(NodeFile& f, std::int64_t offset, std::size_t count) {
  // To fcntl a length of 0 means "to the end of the file", so an empty transfer would otherwise
  // wait for locks it does not touch.
  if (count == 0) return false;
  struct flock fl {};
  // Asking as a writer makes read locks count too. Locks taken through this same descriptor do not
  // conflict, so a job can transfer inside a region it has locked.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = static_cast<off_t>(count);
  fl.l_pid = 0;
  if (fcntl(f.Fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void WaitUntilFree(NodeFile& f, std::int64_t offset, std::size_t count) {
  while (HeldElsewhere(f, offset, count)) SleepMs(kRetryMs);
}

}  // namespace

void StartHoldLog(const std::string& path) {
  holdLog = std::fopen(path.c_str(), "w");
  if (holdLog == nullptr) Fail("cannot write the hold log " + path + ": " + std::strerror(errno));
  // Large enough that a job flat out writes the log out rarely.
  std::setvbuf(holdLog, nullptr, _IOFBF, 1 << 20);
}

void StopHoldLog() {
  // Buffered lines go out in fclose, so a full disk may show only here. The stream is gone even
  // when fclose fails, hence the reset before Fail.
  if (holdLog != nullptr && std::fclose(holdLog) != 0) {
    holdLog = nullptr;
    Fail(std::string("hold log: ") + std::strerror(errno));
  }
  holdLog = nullptr;
}

std::int64_t MonotonicUs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "rostram-node: %s\n", message.c_str());
  // exit flushes open stdio streams, so log lines already buffered still reach the file.
  std::exit(2);
}

void SleepMs(int ms) {
  struct timespec ts {};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep puts the time left back into ts, so a signal does not cut the pause short.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

NodeFile OpenShared(const std::string& path) {
  NodeFile f;
  f.Path = path;
  f.Fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (f.Fd < 0) Fail("cannot open " + path + ": " + std::strerror(errno));
  return f;
}

void CloseShared(NodeFile& f) {
  if (f.Fd >= 0) close(f.Fd);
  f.Fd = -1;
}

bool LockRegion(NodeFile& f, std::int64_t offset, std::int64_t length, int patienceMs) {
  const std::int64_t triedUs = holdLog != nullptr ? MonotonicUs() : 0;
  // The count covers the sleeps alone, and the first try comes before any check of patience: 0
  // still gives one try, 10 gives three.
  for (int waited = 0;; waited += kRetryMs) {
    if (SetLock(f, F_WRLCK, offset, length)) break;
    if (waited >= patienceMs) return false;
    SleepMs(kRetryMs);
  }
  if (holdLog != nullptr) {
    const std::int64_t takenUs = MonotonicUs();
    holds.push_back(Hold{f.Fd, offset, length, takenUs, takenUs - triedUs});
  }
  return true;
}

void UnlockRegion(NodeFile& f, std::int64_t offset, std::int64_t length) {
  const std::int64_t releasedUs = holdLog != nullptr ? MonotonicUs() : 0;
  SetLock(f, F_UNLCK, offset, length);
  if (holdLog == nullptr) return;
  for (auto h = holds.rbegin(); h != holds.rend(); ++h) {
    if (h->Fd == f.Fd && h->Offset == offset && h->Length == length) {
      LogHold(f, *h, releasedUs);
      // base() points one element past the one a reverse iterator names, so the step forward first
      // makes it name the hold itself. The erase invalidates h, so the loop must end here.
      holds.erase(std::next(h).base());
      break;
    }
  }
}

void ReadAt(NodeFile& f, void* buffer, std::size_t count, std::int64_t offset) {
  WaitUntilFree(f, offset, count);
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = pread(f.Fd, p + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read of " + f.Path + ": " + std::strerror(errno));
    // Zero bytes means the end of the file; without this exit the loop would spin.
    if (n == 0) Fail("short read of " + f.Path + " at " + std::to_string(offset));
    done += static_cast<std::size_t>(n);
  }
}

void WriteAt(NodeFile& f, const void* buffer, std::size_t count, std::int64_t offset) {
  WaitUntilFree(f, offset, count);
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(f.Fd, p + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write of " + f.Path + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

std::int64_t FileSize(NodeFile& f) {
  struct stat st {};
  if (fstat(f.Fd, &st) != 0) Fail("size of " + f.Path + ": " + std::strerror(errno));
  return st.st_size;
}

}  // namespace node
