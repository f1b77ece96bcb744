#include "export/output_tasks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/signals.h"
#include "platform/stop.h"
#include "publish/quiet_thread.h"

namespace rostram {

namespace {

constexpr unsigned kMostThreads = 8;
// How soon the run's own thread takes a signal that comes while it waits.
constexpr auto kSignalLook = std::chrono::milliseconds(10);

class TaskRun {
 public:
  explicit TaskRun(const std::vector<OutputTask>& tasks) : tasks_(tasks) {}

  // A helper's life.
  void Work() {
    BeginHelperThread();
    Serve();
  }

  // The next task not yet started, until there is none or the run stops.
  void Serve() {
    while (const OutputTask* task = NextTask()) RunTask(*task);
    std::lock_guard<std::mutex> lock(mutex_);
    --working_;
    ended_.notify_all();
  }

  void AddHelper() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++working_;
  }

  // The run's own thread, until every helper has ended; a signal is the run's stop where no task
  // stopped before it.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (working_ > 0) {
      ended_.wait_for(lock, kSignalLook);
      if (stop_) continue;
      lock.unlock();
      TakeSignal();
      lock.lock();
    }
  }

  // Raises the run's first stop, if there is one.
  void RaiseStop() {
    if (stop_) throw *stop_;
  }

 private:
  const OutputTask* NextTask() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || next_ >= tasks_.size()) return nullptr;
    return &tasks_[next_++];
  }

  void RunTask(const OutputTask& task) {
    try {
      task();
    } catch (const HelpersCalledOff&) {
      // Another stop came first; it is the run's.
    } catch (const ProgramStop& stop) {
      Stop(stop);
    } catch (const std::bad_alloc&) {
      Stop(HeapExhausted());
    }
  }

  void TakeSignal() {
    try {
      TakeSignalStop();
    } catch (const ProgramStop& stop) {
      Stop(stop);
    }
  }

  void Stop(const ProgramStop& stop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    stop_ = stop;
    CallOffHelpers();
  }

  const std::vector<OutputTask>& tasks_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t next_ = 0;
  unsigned working_ = 0;
  std::optional<ProgramStop> stop_;
};

// Ends the helpers however the run's own thread leaves.
struct Helpers {
  std::vector<std::thread> Threads;
  ~Helpers() {
    for (std::thread& t : Threads) t.join();
    ResumeHelpers();
  }
};

}  // namespace

unsigned OutputThreadCount() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

void RunOutputTasks(const std::vector<OutputTask>& tasks, unsigned threads) {
  TaskRun run(tasks);
  {
    Helpers helpers;
    ResumeHelpers();
    threads = std::min<unsigned>(threads, static_cast<unsigned>(tasks.size()));
    for (unsigned i = 0; i < threads; ++i) {
      run.AddHelper();
      try {
        helpers.Threads.push_back(StartQuietThread([&run] { run.Work(); }));
      } catch (const std::system_error&) {
        run.Serve();  // counts the helper off again; the run's own thread does the work
        break;
      }
    }
    run.Wait();
  }
  run.RaiseStop();
}

}  // namespace rostram
