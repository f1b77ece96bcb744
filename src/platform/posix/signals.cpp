/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly end of the run: the handler only records the
 * number, and the next TakeSignalStop outside a helper thread reports it and calls StopProgram. A
 * helper thread ignores the signal and leaves by an exception once CallOffHelpers has set the
 * shared flag. CatchStopSignals has to run first, as it installs the handler and clears both
 * signal flags.
 */
#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <string>

#include "platform/console.h"
#include "platform/stop.h"

namespace rostram {

namespace {

struct StopSignal {
  int Number;
  const char* Name;
};

constexpr StopSignal kStopSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// Written by the handler, so plain sig_atomic_t flags and nothing else.
volatile std::sig_atomic_t received = 0;
volatile std::sig_atomic_t shuttingDown = 0;

thread_local bool onHelperThread = false;
std::atomic<bool> helpersCalledOff{false};

// The first signal counts; one that comes during the shut-down is not even recorded.
extern "C" void RecordStopSignal(int number) {
  if (shuttingDown == 0 && received == 0) received = number;
}

const char* SignalName(int number) {
  for (const StopSignal& s : kStopSignals) {
    if (s.Number == number) return s.Name;
  }
  return "a signal";
}

void Install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  sigaction(number, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  received = 0;
  shuttingDown = 0;
  for (const StopSignal& s : kStopSignals) Install(s.Number, RecordStopSignal);
  // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of killing the
  // process.
  Install(SIGXFSZ, SIG_IGN);
}

// Leaves `received` alone, so a signal recorded earlier is still acted on at the next stop point.
void StartSignalStops() {
  shuttingDown = 0;
}

void TakeSignalStop() {
  if (onHelperThread) {
    if (HelpersAreCalledOff()) throw HelpersCalledOff{};
    return;
  }
  if (shuttingDown != 0 || received == 0) return;
  const int number = received;
  // Set before `received` is cleared, so a signal landing between the two is not recorded, and
  // stop points met during the shut-down return at once.
  shuttingDown = 1;
  received = 0;
  const int exitCode = kSignalExitBase + number;
  WriteDiagnostic(std::string("run ended by ") + SignalName(number) + " (exit code " +
                  std::to_string(exitCode) + ")");
  StopProgram(exitCode);
}

void BeginShutDown() {
  shuttingDown = 1;
}

int PendingSignal() {
  return received;
}

void BeginHelperThread() {
  onHelperThread = true;
}

void CallOffHelpers() {
  helpersCalledOff.store(true, std::memory_order_relaxed);
}

void ResumeHelpers() {
  helpersCalledOff.store(false, std::memory_order_relaxed);
}

bool HelpersAreCalledOff() {
  return helpersCalledOff.load(std::memory_order_relaxed);
}

}  // namespace rostram
