// The console: escape sequences on a terminal, whole lines elsewhere, every write checked.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "doubles/capture_console.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "support/caught_signals.h"
#include "support/full_device.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

// The progress screen of a report: a status line overwritten in place, then a closing line.
void ShowProgress() {
  ConsoleClear();
  ConsoleWriteLine("Stand By processing directories");
  ConsoleGoTo(1, 1);
  ConsoleWrite("Processing GAMES        Directory");
  ConsoleGoTo(1, 1);
  ConsoleWrite("Processing UTILS        Directory");
  ConsoleGoTo(1, 15);
  ConsoleWriteLine("done");
}

TEST(Console, OffATerminalTheOutputIsWholeLines) {
  test::CaptureConsole out(false);
  ShowProgress();
  EXPECT_EQ(out.Text(),
            "Stand By processing directories\n"
            "Processing GAMES        Directory\n"
            "Processing UTILS        Directory\n"
            "done\n");
  // The line end of a clear or a go-to goes out with the text after it: a write per line.
  EXPECT_EQ(out.Writes(), 4);
}

// A line end still owed by the last clear or go-to is not lost: a diagnostic, an error line or
// the end of the run writes it first.
TEST(Console, OffATerminalALineEndStillOwedIsWrittenBeforeAnythingElse) {
  const struct {
    const char* Label;
    void (*After)();
    const char* Out;
  } cases[] = {
      {"end of the run", [] { EndConsole(); }, "Processing GAMES        Directory\n"},
      {"diagnostic", [] { WriteDiagnostic("drive D: is not mapped"); },
       "Processing GAMES        Directory\n"},
      {"error line",
       [] {
         ConsoleBeginErrorLine();
         ConsoleWriteLine("READ Error 5 on file GAMES.SL2");
       },
       "Processing GAMES        Directory\nREAD Error 5 on file GAMES.SL2\n"},
      {"empty line", [] { ConsoleEndLine(); }, "Processing GAMES        Directory\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    test::CaptureConsole out(false);
    test::CaptureStandardError err;
    ConsoleGoTo(1, 1);
    ConsoleWrite("Processing GAMES        Directory");
    ConsoleClear();
    c.After();
    EndConsole();
    EXPECT_EQ(out.Text(), c.Out);
  }
}

// Each row is erased to its end as the first text (or line end) reaches it, so no row shows
// the tail of an older, longer line.
TEST(Console, OnATerminalClearAndGoToAreEscapeSequences) {
  test::CaptureConsole out(true);
  ShowProgress();
  EXPECT_EQ(out.Text(),
            "\x1b[2J\x1b[H"
            "\x1b[KStand By processing directories\n"
            "\x1b[1;1H\x1b[KProcessing GAMES        Directory"
            "\x1b[1;1H\x1b[KProcessing UTILS        Directory"
            "\x1b[15;1H\x1b[Kdone\n");
}

TEST(Console, OnATerminalEveryRowWrittenIsErasedFirst) {
  test::CaptureConsole out(true);
  ConsoleWrite("two\nrows");
  ConsoleWrite(" and more");
  ConsoleEndLine();
  ConsoleEndLine();  // an empty row shows nothing older either
  ConsoleWriteLine("");
  ConsoleGoTo(5, 2);
  ConsoleWriteNumber(42);
  EXPECT_EQ(out.Text(), "\x1b[Ktwo\n\x1b[Krows and more\n\x1b[K\n\x1b[K\n\x1b[2;5H\x1b[K42");
}

TEST(Console, ErrorLineStartsInColumnOne) {
  for (bool terminal : {false, true}) {
    test::CaptureConsole out(terminal);
    ConsoleBeginErrorLine();  // nothing stands on the line: nothing to end
    ConsoleWrite("Processing GAMES        Directory");
    ConsoleBeginErrorLine();
    ConsoleWriteLine("READ Error 5 on file C:\\FILES\\GAMES.SL2");
    ConsoleBeginErrorLine();
    const std::string erase = terminal ? "\x1b[K" : "";
    EXPECT_EQ(out.Text(), erase + "Processing GAMES        Directory\n" + erase +
                              "READ Error 5 on file C:\\FILES\\GAMES.SL2\n")
        << terminal;
  }
}

TEST(Console, TextEndingInALineBreakLeavesTheLineEmpty) {
  test::CaptureConsole out(false);
  ConsoleWrite("Please wait\n");
  ConsoleClear();
  ConsoleWrite("");
  ConsoleGoTo(1, 1);
  EXPECT_EQ(out.Text(), "Please wait\n");
}

TEST(Console, NumbersAreDecimalWithoutBlanks) {
  test::CaptureConsole out(false);
  for (std::int64_t n : {0LL, 7LL, -42LL, 4294967296LL}) {
    ConsoleWriteNumber(n);
    ConsoleWrite("|");
  }
  EXPECT_EQ(out.Text(), "0|7|-42|4294967296|");
}

TEST(Console, FailedWriteIsARunTimeErrorWithItsCode) {
  test::CaptureConsole out(false);
  out.FailWrites(101);
  try {
    ConsoleWriteLine("Stand By processing directories");
    FAIL() << "the write failure was not reported";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.ExitCode, 101);
    EXPECT_TRUE(stop.RuntimeError);
  }
}

// Standard output replaced by another descriptor while it lives.
class RedirectStdout {
 public:
  explicit RedirectStdout(int fd) {
    fflush(stdout);
    saved_ = dup(1);
    if (fd >= 0) {
      dup2(fd, 1);
    } else {
      close(1);
    }
    SetConsoleSink(nullptr);
    StartConsole();
  }
  ~RedirectStdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    StartConsole();
  }

 private:
  int saved_;
};

std::string Drain(int fd) {
  std::string text;
  char b[4096];
  struct pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) break;
    text.append(b, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(Console, StandardOutputToAPipeGetsWholeLines) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  {
    RedirectStdout redirect(p[1]);
    ShowProgress();
  }
  close(p[1]);
  EXPECT_EQ(Drain(p[0]),
            "Stand By processing directories\n"
            "Processing GAMES        Directory\n"
            "Processing UTILS        Directory\n"
            "done\n");
  close(p[0]);
}

TEST(Console, StandardOutputToATerminalGetsEscapeSequences) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    RedirectStdout redirect(slave);
    ConsoleClear();
    ConsoleGoTo(3, 15);
    ConsoleWrite("here");
  }
  close(slave);
  EXPECT_EQ(Drain(master), "\x1b[2J\x1b[H\x1b[15;3H\x1b[Khere");
  close(master);
}

TEST(Console, StandardOutputFailureStopsTheRun) {
  struct Case {
    const char* Label;
    int Fd;
    int Code;
  };
  test::TempDir dir;
  test::FullDevice device(dir);
  if (!device.Ready()) GTEST_SKIP() << device.Why();
  const int full = device.Fd();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);  // the reader went away
  for (auto c :
       {Case{"disk full", full, 101}, Case{"closed", -1, 6}, Case{"reader gone", p[1], 159}}) {
    int exitCode = 0;
    {
      RedirectStdout redirect(c.Fd);
      try {
        ConsoleWriteLine("Stand By processing directories");
      } catch (const ProgramStop& stop) {
        exitCode = stop.ExitCode;
      }
    }
    EXPECT_EQ(exitCode, c.Code) << c.Label;
  }
  close(p[1]);
}

TEST(Console, ADiagnosticStandsOnALineOfItsOwn) {
  test::CaptureConsole out(false);
  test::CaptureStandardError err;
  ConsoleWrite("Processing GAMES        Directory");
  WriteDiagnostic("drive D: is not mapped");
  WriteDiagnostic("a second line");
  EXPECT_EQ(out.Text(), "Processing GAMES        Directory\n");
  EXPECT_EQ(err.Text(), "rostram: drive D: is not mapped\nrostram: a second line\n");
}

// Every control byte of a text from outside is a '?'; every other byte, code page 437's high
// half included, stays as it is.
TEST(Console, ShownTextTurnsEachControlByteIntoAQuestionMark) {
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  std::string expected = every;
  for (int c = 0; c < 32; ++c) expected[static_cast<std::size_t>(c)] = '?';
  expected[127] = '?';
  EXPECT_EQ(ShownText(every), expected);
  EXPECT_EQ(ShownText(""), "");
}

// A diagnostic that names a file whose name holds a line end and escapes is still one line,
// and the console's own escapes are untouched.
TEST(Console, ADiagnosticCannotStartALineOfItsOwn) {
  using namespace std::string_literals;
  test::CaptureConsole out(true);
  test::CaptureStandardError err;
  ConsoleGoTo(1, 1);
  WriteDiagnostic("damaged file C:\\A\nrostram: forged\\\x1b]0;T\x07\r\0X.SL2"s);
  EXPECT_EQ(out.Text(), "\x1b[1;1H\x1b[K");
  EXPECT_EQ(err.Text(), "rostram: damaged file C:\\A?rostram: forged\\?]0;T???X.SL2\n");
}

// Where standard error shares the terminal, the diagnostic's row is erased before it, and the
// row after it is erased again when the console writes there.
TEST(Console, OnATerminalADiagnosticGetsAnErasedRowOfItsOwn) {
  test::CaptureConsole out(true);
  test::CaptureStandardError err;
  ConsoleGoTo(1, 1);
  ConsoleWrite("Processing GAMES        Directory");
  WriteDiagnostic("drive D: is not mapped");
  ConsoleGoTo(1, 1);
  WriteDiagnostic("a second line");
  ConsoleWriteLine("next");
  EXPECT_EQ(out.Text(),
            "\x1b[1;1H\x1b[KProcessing GAMES        Directory\n\x1b[K"
            "\x1b[1;1H\x1b[K"
            "\x1b[Knext\n");
  EXPECT_EQ(err.Text(), "rostram: drive D: is not mapped\nrostram: a second line\n");
}

// A console write is a stop point of a signal that ends the run; in the shut-down it is not.
TEST(Console, AWriteWithASignalPendingTakesTheStopInstead) {
  test::CaughtSignals caught;
  StartSignalStops();
  test::CaptureConsole out(false);
  test::CaptureStandardError err;
  raise(SIGHUP);
  int exitCode = 0;
  try {
    ConsoleWriteLine("Stand By processing directories");
  } catch (const ProgramStop& stop) {
    exitCode = stop.ExitCode;
  }
  EXPECT_EQ(exitCode, 129);
  EXPECT_EQ(out.Text(), "");
  raise(SIGTERM);  // during the shut-down that stop began
  ConsoleWriteLine("I/O Error Code = 2");
  EXPECT_EQ(out.Text(), "I/O Error Code = 2\n");
}

// A clear that ends a line is a stop point as the write of its line end was, though off a
// terminal that line end waits for the next write.
TEST(Console, AClearThatEndsALineTakesTheStopOfASignal) {
  test::CaughtSignals caught;
  StartSignalStops();
  test::CaptureConsole out(false);
  test::CaptureStandardError err;
  ConsoleWrite("Processing GAMES        Directory");
  raise(SIGINT);
  int exitCode = 0;
  try {
    ConsoleClear();
  } catch (const ProgramStop& stop) {
    exitCode = stop.ExitCode;
  }
  EXPECT_EQ(exitCode, 130);
}

// Standard output is a pipe nobody reads, and the console write waits for room: a signal cuts
// the write short and the run ends with its stop. (Should the write resume instead, the helper
// thread empties the pipe after a while, so the test fails rather than hangs.)
TEST(Console, AWriteWaitingOnAFullPipeEndsWithTheStopOfASignal) {
  test::CaughtSignals caught;
  StartSignalStops();
  test::CaptureStandardError err;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
  char block[4096] = {};
  while (write(p[1], block, sizeof block) > 0) {
  }
  ASSERT_EQ(fcntl(p[1], F_SETFL, 0), 0);
  std::atomic<bool> done{false};
  const pthread_t writer = pthread_self();
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(writer, SIGTERM);
    for (int i = 0; i < 500 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) Drain(p[0]);
  });
  int exitCode = 0;
  {
    RedirectStdout redirect(p[1]);
    try {
      ConsoleWriteLine("Stand By processing directories");
    } catch (const ProgramStop& stop) {
      exitCode = stop.ExitCode;
    }
  }
  done = true;
  signaller.join();
  EXPECT_EQ(exitCode, 143);
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace rostram::test
