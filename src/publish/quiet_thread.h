// Helper threads that leave every signal to the run's own thread.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace rostram {

// A thread running f with every signal blocked, which it keeps: a signal stays the run's own,
// and a blocking call of the run still returns with EINTR. Throws std::system_error where no
// thread can be started.
template <typename F>
std::thread StartQuietThread(F&& f) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    std::thread started(std::forward<F>(f));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}

}  // namespace rostram
