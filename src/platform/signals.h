// Signals that end a run: SIGTERM, SIGINT and SIGHUP.
//
// A run killed where it stands would leave its temporary files behind and its shut-down
// handlers unrun. So the handler of each of these signals only records it, and the run stops
// at its next stop point as any stop does: a ProgramStop with exit code 128 + the signal
// number, which unwinds to main, where the ExitChain runs. The stop points are every file
// service call (except a close, which only gives things back and is made by destructors too),
// every console write and every wait. The handlers are installed without SA_RESTART, so a
// blocking call (a console write into a full pipe, a pause) returns with EINTR; the call under
// way is not retried but ends the run.
//
// Once the shut-down has begun (the stop has been taken, or the run reached its end), signals
// are ignored: nothing that the ExitChain calls is cut short by a second signal.
//
// SIGXFSZ is ignored as well, so that a write beyond a file-size limit fails (EFBIG, a full
// disk) instead of killing the process. SIGPIPE is the console's (console.h).
#pragma once

namespace rostram {

// Installs the handlers and forgets any signal recorded before. Once per process, by main;
// a test that installs them puts the dispositions it found back itself.
void CatchStopSignals();

// Start of a run: stops may be taken again. A signal that came before the run began still
// ends it, at its first stop point.
void StartSignalStops();

// A stop point: when a signal came and the shut-down has not begun, writes one line on
// standard error and stops the program with exit code 128 + the signal number. The shut-down
// begins with that stop.
void TakeSignalStop();

// From here on no signal stops the program (the ExitChain is about to run).
void BeginShutDown();

// The signal recorded and not yet taken; 0 for none.
int PendingSignal();

inline constexpr int kSignalExitBase = 128;

// Helper threads that do part of the run's work (each started with every signal blocked) leave
// the signal to the run's own thread: on them a stop point takes no signal and touches none of
// the flags above. It ends the helper's work instead once the run has called its helpers off,
// with a HelpersCalledOff that the helper's own frame catches.
struct HelpersCalledOff {};
// Marks the calling thread as a helper, for the rest of its life.
void BeginHelperThread();
// Every helper stops at its next stop point; ResumeHelpers lets new ones work again.
void CallOffHelpers();
void ResumeHelpers();
bool HelpersAreCalledOff();

}  // namespace rostram
