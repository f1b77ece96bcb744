#include "lister/program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <new>
#include <string>
#include <vector>

#include "doubles/capture_console.h"
#include "e2e/usage_screen.h"
#include "platform/console.h"
#include "platform/exit_chain.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "support/caught_signals.h"
#include "support/entries_under.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// A run in a fresh, empty directory with no BBS to be found.
class ProgramRun : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedChdir inDir{dir};
  ScopedEnv noHome{"ZIVAV", nullptr};
};

TEST(FirstParameter, IsTheFirstBlankSeparatedWordOfTheTail) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, ""},
      {{"GO"}, "GO"},
      {{"GO", "x"}, "GO"},
      {{"  GO  x"}, "GO"},
      {{"", "", "go"}, "go"},
      {{"GO x"}, "GO"},
      {{"\tGO"}, "\tGO"},
      // A carriage return ends the tail, as a script saved with CR LF line ends passes it.
      {{"GO\r"}, "GO"},
      {{"go\r\n"}, "go"},
      {{"GO", "\r"}, "GO"},
      {{"GO\rX"}, "GO"},
      {{"\rGO"}, ""},
      {{" \r", "GO"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstParameter(c.Arguments), c.Expected) << testing::PrintToString(c.Arguments);
  }
}

// Only a start word lists; the usage screen answers every other first word, with exit code 0
// for none and --help, and 64 for a word that is not understood, which standard error names:
// a mistyped word in a crontab must not pass for a night's list.
TEST_F(ProgramRun, AnythingButAStartWordShowsTheUsageScreen) {
  struct Case {
    std::vector<std::string> Arguments;
    int ExitCode;
    std::string Error;
  };
  const Case cases[] = {
      {{}, 0, ""},
      {{"", ""}, 0, ""},
      {{" \r", "GO"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"--help", "GO"}, 0, ""},
      {{"Go"}, 64, "rostram: \"Go\" is not GO; nothing was listed\n"},
      {{"gO"}, 64, "rostram: \"gO\" is not GO; nothing was listed\n"},
      {{"GOX"}, 64, "rostram: \"GOX\" is not GO; nothing was listed\n"},
      {{"go!"}, 64, "rostram: \"go!\" is not GO; nothing was listed\n"},
      {{"GO."}, 64, "rostram: \"GO.\" is not GO; nothing was listed\n"},
      {{"G0"}, 64, "rostram: \"G0\" is not GO; nothing was listed\n"},
      {{"x", "GO"}, 64, "rostram: \"x\" is not GO; nothing was listed\n"},
      {{"-h"}, 64, "rostram: \"-h\" is not GO; nothing was listed\n"},
      {{"--HELP"}, 64, "rostram: \"--HELP\" is not GO; nothing was listed\n"},
      // The word is outside text: its control bytes cannot drive the terminal or end the line.
      {{"\x1b]0;x\aGO"}, 64, "rostram: \"?]0;x?GO\" is not GO; nothing was listed\n"},
      {{"G\nrostram: fine"}, 64, "rostram: \"G?rostram:\" is not GO; nothing was listed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    CaptureConsole console;
    test::CaptureStandardError err;
    EXPECT_EQ(RunProgram(c.Arguments), c.ExitCode);
    EXPECT_EQ(console.Text(), kUsage);
    EXPECT_EQ(err.Text(), c.Error);
  }
  EXPECT_TRUE(test::EntriesUnder(dir.Path()).empty());
}

TEST_F(ProgramRun, VersionIsOneLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, {" --version", "GO"}, {"--version\r"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    CaptureConsole console;
    test::CaptureStandardError err;
    EXPECT_EQ(RunProgram(arguments), 0);
    EXPECT_EQ(console.Text(), "rostram " ROSTRAM_VERSION "\n");
    EXPECT_EQ(err.Text(), "");
  }
  EXPECT_TRUE(test::EntriesUnder(dir.Path()).empty());
}

TEST_F(ProgramRun, UsageScreenOnATerminalStartsWithAClearScreen) {
  CaptureConsole console(/*terminal=*/true);
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(console.Text(), test::UsageOnATerminal());
}

TEST_F(ProgramRun, StartWordRunsTheReport) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"GO"}, {"go"}, {"GO", "x"}, {"  GO"}, {"", "go"}, {"go extra words"}, {"GO\r"}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    CaptureConsole console;
    test::CaptureStandardError err;
    // Without a configuration the report says so, and the run ends with exit code 1.
    EXPECT_EQ(RunProgram(arguments), 1);
    EXPECT_NE(console.Text().find("Could not open CONFIG File!"), std::string::npos);
    EXPECT_EQ(console.Text().find("will start program"), std::string::npos);
  }
}

// A console that runs out of heap on its first write.
class StarvedConsole : public ConsoleSink {
 public:
  StarvedConsole() { SetConsoleSink(this); }
  ~StarvedConsole() override { SetConsoleSink(nullptr); }
  bool Write(std::string_view bytes) override {
    if (!starved_) {
      starved_ = true;
      throw std::bad_alloc();
    }
    text_ += bytes;
    return true;
  }
  bool IsTerminal() override { return false; }
  int LastError() override { return 0; }
  std::string text_;

 private:
  bool starved_ = false;
};

TEST_F(ProgramRun, HeapExhaustionIsRunTimeError203) {
  StarvedConsole console;
  test::CaptureStandardError err;
  EXPECT_EQ(RunProgram({}), 203);
  EXPECT_EQ(console.text_, "Runtime error 203 at allocate memory.\n");
  EXPECT_EQ(err.Text(),
            "rostram: Runtime error 203 at allocate memory: out of memory (heap exhausted)\n");
}

// The console that fails cannot say so; standard error does.
TEST_F(ProgramRun, AConsoleThatCannotBeWrittenEndsWithTheWriteError) {
  CaptureConsole console;
  test::CaptureStandardError err;
  console.FailWrites(5);
  EXPECT_EQ(RunProgram({}), 5);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(err.Text(),
            "rostram: Runtime error 5 at write standard output: access denied (no permission, a "
            "read-only file system, or not a regular file)\n");
}

// A signal that came before the run's first stop point: the usage screen is never shown, the
// shut-down runs, and the exit code is 128 + the signal number.
TEST_F(ProgramRun, ASignalEndsTheRunAtItsFirstStopPoint) {
  test::CaughtSignals caught;
  test::CaptureStandardError err;
  CaptureConsole console;
  raise(SIGHUP);
  EXPECT_EQ(RunProgram({}), 129);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(CurrentExitHandler(), nullptr);
  EXPECT_EQ(err.Text(), "rostram: run ended by SIGHUP (exit code 129)\n");
}

// Handlers that record their runs, installed as the services do.
std::vector<std::string> handlerRuns;
ExitHandler displacedByFirst = nullptr;
ExitHandler displacedBySecond = nullptr;

void FirstHandler() {
  SetExitHandler(displacedByFirst);
  handlerRuns.push_back("first");
  ConsoleWrite("first handler, no line end");
}

void SecondHandler() {
  SetExitHandler(displacedBySecond);
  handlerRuns.push_back("second");
  ConsoleWriteLine("second handler");
}

class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    StartExitChain();
    StartConsole();
    handlerRuns.clear();
    displacedByFirst = CurrentExitHandler();
    SetExitHandler(FirstHandler);
    displacedBySecond = CurrentExitHandler();
    SetExitHandler(SecondHandler);
  }
  CaptureConsole console;
};

// The last installed handler is signalled while it works (the run was ended by a signal
// before): it and the handlers after it still do all of their work, and the run keeps its
// exit code.
ExitHandler displacedBySignalled = nullptr;

void SignalledHandler() {
  SetExitHandler(displacedBySignalled);
  raise(SIGINT);
  handlerRuns.push_back("signalled");
  ConsoleWriteLine("signalled handler");
}

TEST_F(ProgramEnd, ASecondSignalDuringTheShutDownChangesNothing) {
  test::CaughtSignals caught;
  StartSignalStops();
  displacedBySignalled = CurrentExitHandler();
  SetExitHandler(SignalledHandler);
  EXPECT_EQ(EndProgram(ProgramStop{143, false, {}}), 143);
  EXPECT_EQ(handlerRuns, (std::vector<std::string>{"signalled", "second", "first"}));
  EXPECT_EQ(console.Text(), "signalled handler\nsecond handler\nfirst handler, no line end");
}

TEST_F(ProgramEnd, HandlersRunOnceEachLastInstalledFirst) {
  EXPECT_EQ(EndProgram(ProgramStop{}), 0);
  EXPECT_EQ(handlerRuns, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(CurrentExitHandler(), nullptr);
}

TEST_F(ProgramEnd, AStopKeepsItsExitCodeAndPrintsNothingMore) {
  EXPECT_EQ(EndProgram(ProgramStop{2, false, {}}), 2);
  EXPECT_EQ(handlerRuns, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(console.Text(), "second handler\nfirst handler, no line end");
}

TEST_F(ProgramEnd, RunTimeErrorLineFollowsTheHandlersOnALineOfItsOwn) {
  test::CaptureStandardError err;
  EXPECT_EQ(EndProgram(ProgramStop{103, true, "read C:\\FILES\\GAMES.SL2"}), 103);
  EXPECT_EQ(handlerRuns, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(console.Text(),
            "second handler\n"
            "first handler, no line end\n"
            "Runtime error 103 at read C:\\FILES\\GAMES.SL2.\n");
  EXPECT_EQ(err.Text(), "rostram: Runtime error 103 at read C:\\FILES\\GAMES.SL2: file not open\n");
}

}  // namespace
}  // namespace rostram::test
