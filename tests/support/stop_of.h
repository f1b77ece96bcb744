// Runs an action that must stop the program, then the ExitChain as main does; the result is
// the stop that ends the run.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/exit_chain.h"
#include "platform/stop.h"

namespace rostram::test {

inline ProgramStop StopOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramStop& stop) {
    return RunExitChain(stop);
  }
  ADD_FAILURE() << "the program did not stop";
  return ProgramStop{-1, false, {}};
}

}  // namespace rostram::test
