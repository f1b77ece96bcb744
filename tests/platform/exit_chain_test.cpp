// The ExitChain and the stops that unwind to it.
#include "platform/exit_chain.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "platform/stop.h"

namespace rostram::test {
namespace {

// One letter for each handler that ran, in running order; a lower-case letter marks a handler that
// left by throwing.
std::string ran;
ExitHandler savedA, savedB, savedC;

void ExitA() {
  SetExitHandler(savedA);
  ran += "A";
}
void ExitB() {
  SetExitHandler(savedB);
  ran += "B";
}
void ExitC() {
  SetExitHandler(savedC);
  ran += "C";
}
// The link to the handler below is restored before the throw, since nothing after the throw runs
// and the way down to ExitA would be lost.
void StoppingB() {
  SetExitHandler(savedB);
  ran += "b";
  RunTimeError(101, "closing the swap file");
}
void ExhaustedB() {
  SetExitHandler(savedB);
  ran += "b";
  throw std::bad_alloc();
}

// Each saved value is read just before the next handler goes in, so savedC is `middle`, savedB is
// ExitA and savedA is whatever StartExitChain left.
void InstallChain(ExitHandler middle) {
  StartExitChain();
  ran.clear();
  savedA = CurrentExitHandler();
  SetExitHandler(ExitA);
  savedB = CurrentExitHandler();
  SetExitHandler(middle);
  savedC = CurrentExitHandler();
  SetExitHandler(ExitC);
}

TEST(ExitChain, HandlersRunOnceEachLastInstalledFirst) {
  InstallChain(ExitB);
  ProgramStop end = RunExitChain(ProgramStop{});
  EXPECT_EQ(ran, "CBA");
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_EQ(CurrentExitHandler(), nullptr);
  // The first run left the chain empty, so a second one adds no letters.
  RunExitChain(ProgramStop{});
  EXPECT_EQ(ran, "CBA");
}

TEST(ExitChain, TheStopThatEndedTheRunIsKept) {
  InstallChain(ExitB);
  ProgramStop end = RunExitChain(ProgramStop{2, false, {}});
  EXPECT_EQ(ran, "CBA");
  EXPECT_EQ(end.ExitCode, 2);
  EXPECT_FALSE(end.RuntimeError);
}

TEST(ExitChain, StopInsideAHandlerRunsTheRestAndReplacesTheExitCode) {
  InstallChain(StoppingB);
  ProgramStop end = RunExitChain(ProgramStop{2, false, {}});
  EXPECT_EQ(ran, "CbA");
  EXPECT_EQ(end.ExitCode, 101);
  EXPECT_TRUE(end.RuntimeError);
  EXPECT_EQ(end.Location, "closing the swap file");
}

// The exception is not a ProgramStop, yet it must not escape: it becomes one, and ExitA still
// runs.
TEST(ExitChain, HeapExhaustionInsideAHandlerIsRunTimeError203) {
  InstallChain(ExhaustedB);
  ProgramStop end = RunExitChain(ProgramStop{});
  EXPECT_EQ(ran, "CbA");
  EXPECT_EQ(end.ExitCode, kHeapOverflow);
  EXPECT_TRUE(end.RuntimeError);
}

TEST(Stop, StopsCarryTheirExitCodes) {
  try {
    StopProgram(1);
    FAIL();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.ExitCode, 1);
    EXPECT_FALSE(stop.RuntimeError);
  }
  try {
    // A nonzero code throws, with the location built as the verb, a space and the name; a zero
    // code returns.
    CheckIo(100, "read", "C:\\SLBBS\\CONFIG.SL2");
    FAIL();
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.ExitCode, 100);
    EXPECT_TRUE(stop.RuntimeError);
    EXPECT_EQ(stop.Location, "read C:\\SLBBS\\CONFIG.SL2");
  }
  EXPECT_NO_THROW(CheckIo(0, "write", "anything"));
}

}  // namespace
}  // namespace rostram::test
