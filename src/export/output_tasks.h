// The outputs' work on helper threads. Once the catalogue is read, its outputs need nothing of
// one another: the JSON, the list of new files, the search data and the pages of each area are
// tasks that run at the same time, each reading the scratch file through a reader of its own
// and writing files no other task writes.
//
// The helpers start with every signal blocked and take no signal at their stop points
// (signals.h); the run's own thread waits for them and takes a signal meanwhile. The first stop
// of the run wins: a task's stop (a run-time error, memory exhausted) or a signal's. Once there
// is one, the helpers are called off, and when all have ended it is raised again on the run's
// own thread, where the run's end tells it as it always does.
#pragma once

#include <functional>
#include <vector>

namespace rostram {

using OutputTask = std::function<void()>;

// The helpers a run starts: one for each hardware thread, at most 8.
unsigned OutputThreadCount();

// Runs the tasks on at most `threads` helpers, each started in the order given; returns when all
// have run, or raises the run's first stop. Where no helper can be started the run's own thread
// does the work.
void RunOutputTasks(const std::vector<OutputTask>& tasks, unsigned threads);

}  // namespace rostram
