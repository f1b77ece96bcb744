#include "publish/early_sync.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "publish/quiet_thread.h"

namespace rostram {

namespace {

// As often as the file's bytes are handed to the disk (unnamed_files.cpp): a list of a few
// megabytes is then synced while it is written too, and its last sync is short. A file that
// grows faster than the disk syncs it is synced over and over, one sync asked for at most while
// another is under way, and as many syncs as the disk has time for.
constexpr std::int64_t kEarlySyncStep = std::int64_t{1} << 20;

std::atomic<std::int64_t> stepForTests{0};
std::atomic<SyncCall> callForTests{nullptr};

struct Helper {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<int> Asked;        // each descriptor once
  int Busy = -1;                // the descriptor being synced
  std::map<int, int> Failures;  // the first errno of each descriptor
  bool Started = false;
};

// Never destroyed: a thread still waiting when the process ends ends with it, and no file's
// close at exit can find the helper gone.
Helper* helper = nullptr;

// Made once by whichever thread first asks, however many ask at the same time.
Helper& TheHelper() {
  static Helper* const first = helper = new Helper;
  (void)first;
  return *helper;
}

int SyncData(int fd) {
  const SyncCall call = callForTests.load();
  const int done = call != nullptr ? call(fd) : fdatasync(fd);
  return done == 0 ? 0 : errno;
}

void Serve(Helper& h) {
  std::unique_lock<std::mutex> lock(h.Lock);
  for (;;) {
    h.Changed.wait(lock, [&] { return !h.Asked.empty(); });
    const int fd = h.Asked.front();
    h.Asked.pop_front();
    h.Busy = fd;
    lock.unlock();
    const int err = SyncData(fd);
    lock.lock();
    h.Busy = -1;
    if (err != 0) h.Failures.emplace(fd, err);
    h.Changed.notify_all();
  }
}

// A child made by fork() has none of its parent's threads. It starts with a helper of its own:
// the parent's lock and condition variable still count the parent's thread, which the child
// would wait for in vain. The parent holds its lock across the fork, so no copy of the
// parent's state is caught half changed.
void LockForFork() {
  TheHelper().Lock.lock();
}
void UnlockAfterFork() {
  TheHelper().Lock.unlock();
}
void ForgetInChild() {
  helper = new Helper;
}

// With every signal blocked, which the thread keeps. False when no thread could be started.
bool StartHelper(Helper& h) {
  if (h.Started) return true;
  static const bool forkReady = pthread_atfork(LockForFork, UnlockAfterFork, ForgetInChild) == 0;
  if (!forkReady) return false;
  try {
    StartQuietThread([&h] { Serve(h); }).detach();
    h.Started = true;
  } catch (const std::system_error&) {
  }
  return h.Started;
}

}  // namespace

bool AskEarlySync(int fd) {
  Helper& h = TheHelper();
  std::lock_guard<std::mutex> lock(h.Lock);
  if (!StartHelper(h)) return false;
  if (std::find(h.Asked.begin(), h.Asked.end(), fd) != h.Asked.end()) return true;
  h.Asked.push_back(fd);
  h.Changed.notify_all();
  return true;
}

int FinishEarlySyncs(int fd) {
  Helper& h = TheHelper();
  std::unique_lock<std::mutex> lock(h.Lock);
  h.Changed.wait(lock, [&] {
    return h.Busy != fd && std::find(h.Asked.begin(), h.Asked.end(), fd) == h.Asked.end();
  });
  auto failed = h.Failures.find(fd);
  if (failed == h.Failures.end()) return 0;
  const int err = failed->second;
  h.Failures.erase(failed);
  return err;
}

std::int64_t EarlySyncStep() {
  const std::int64_t step = stepForTests.load();
  return step > 0 ? step : kEarlySyncStep;
}

void SetEarlySyncs(std::int64_t step, SyncCall call) {
  stepForTests.store(step);
  callForTests.store(call);
}

}  // namespace rostram
