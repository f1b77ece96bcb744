// The signals that end a run: recorded by the handler, taken as a stop at the next stop point,
// ignored once the shut-down has begun; and the stop points of the file service.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"
#include "support/caught_signals.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

struct SignalCase {
  int Number;
  const char* Name;
  int ExitCode;
};

const SignalCase kSignals[] = {
    {SIGTERM, "SIGTERM", 143}, {SIGINT, "SIGINT", 130}, {SIGHUP, "SIGHUP", 129}};

// The stop TakeSignalStop throws; ExitCode -1 when it threw none.
ProgramStop StopTaken(const std::function<void()>& stopPoint) {
  try {
    stopPoint();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  return ProgramStop{-1, false, {}};
}

class SignalStops : public ::testing::Test {
 protected:
  void SetUp() override { StartSignalStops(); }
  test::CaughtSignals caught;
};

TEST_F(SignalStops, EachEndsTheRunWithItsOwnExitCodeAndSaysSo) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(c.Name);
    StartSignalStops();
    test::CaptureStandardError err;
    ASSERT_EQ(raise(c.Number), 0);  // recorded; the process goes on
    EXPECT_EQ(PendingSignal(), c.Number);
    ProgramStop stop = StopTaken(TakeSignalStop);
    EXPECT_EQ(stop.ExitCode, c.ExitCode);
    EXPECT_FALSE(stop.RuntimeError);
    EXPECT_EQ(err.Text(), "rostram: run ended by " + std::string(c.Name) + " (exit code " +
                              std::to_string(c.ExitCode) + ")\n");
    // The stop began the shut-down: it is taken once, and nothing stops the shut-down.
    EXPECT_EQ(PendingSignal(), 0);
    EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, -1);
  }
}

TEST_F(SignalStops, WithoutASignalAStopPointDoesNothing) {
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, -1);
}

TEST_F(SignalStops, TheFirstOfTwoSignalsCounts) {
  raise(SIGHUP);
  raise(SIGTERM);
  test::CaptureStandardError err;
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, 129);
}

TEST_F(SignalStops, ASignalDuringTheShutDownIsIgnored) {
  BeginShutDown();
  raise(SIGTERM);
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, -1);
  // Nor does it stop the next run in this process.
  StartSignalStops();
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, -1);
}

TEST_F(SignalStops, ASignalBeforeTheRunBeganEndsItAtItsFirstStopPoint) {
  BeginShutDown();  // the end of an earlier run
  StartSignalStops();
  raise(SIGINT);
  StartSignalStops();
  test::CaptureStandardError err;
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, 130);
}

// Every call of the program's file service is a stop point, except those that only give
// something back; a call that takes the stop does nothing.
class FileServiceStops : public SignalStops {
 protected:
  void SetUp() override {
    SignalStops::SetUp();
    dir.Write("DATA.SL2", "0123456789");
    file.Name = dir.File("DATA.SL2");
    ASSERT_EQ(Files().Open(file, kOpenSharedRW), kDosOk);
  }
  void TearDown() override {
    if (IsOpen(file)) Files().Close(file);
  }
  test::TempDir dir;
  DosFile file;
};

TEST_F(FileServiceStops, EveryCallButCloseAndUnlockTakesTheStop) {
  struct Call {
    const char* Name;
    std::function<void(FileService&, DosFile&, const test::TempDir&)> Make;
  };
  const std::vector<Call> calls = {
      {"Open",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         DosFile other{f.Name};
         s.Open(other, kOpenSharedRW);
       }},
      {"Create",
       [](FileService& s, DosFile&, const test::TempDir& d) {
         DosFile created{d.File("NEW.SL2")};
         s.Create(created);
       }},
      {"Seek", [](FileService& s, DosFile& f, const test::TempDir&) { s.Seek(f, 4); }},
      {"SeekEnd",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         std::int64_t size = 0;
         s.SeekEnd(f, size);
       }},
      {"Read",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         char b[4];
         std::size_t got = 0;
         s.Read(f, b, sizeof b, got);
       }},
      {"Write",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         std::size_t put = 0;
         s.Write(f, "WXYZ", 4, put);
       }},
      {"Lock", [](FileService& s, DosFile& f, const test::TempDir&) { s.Lock(f, 0, 4); }},
      {"Commit", [](FileService& s, DosFile& f, const test::TempDir&) { s.Commit(f); }},
      {"Duplicate",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         DosFile copy;
         s.Duplicate(f, copy);
       }},
      {"GetStamp",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         std::uint32_t stamp = 0;
         s.GetStamp(f, stamp);
       }},
      {"SetStamp", [](FileService& s, DosFile& f, const test::TempDir&) { s.SetStamp(f, 0); }},
      {"FindFirst",
       [](FileService& s, DosFile& f, const test::TempDir&) {
         FoundFile found;
         s.FindFirst(f.Name, kFindPlainFiles, found);
       }},
      {"Delete", [](FileService& s, DosFile& f, const test::TempDir&) { s.Delete(f.Name); }},
      {"CreateUnnamed",
       [](FileService& s, DosFile&, const test::TempDir& d) {
         DosFile unnamed;
         s.CreateUnnamed(unnamed, d.File("LIST.TXT"), Naming::kReplacesTarget);
       }},
      {"Publish", [](FileService& s, DosFile& f,
                     const test::TempDir& d) { s.Publish(f, d.File("LIST.TXT")); }},
  };
  test::CaptureStandardError err;
  for (const Call& call : calls) {
    SCOPED_TRACE(call.Name);
    StartSignalStops();
    raise(SIGTERM);
    EXPECT_EQ(StopTaken([&] { call.Make(Files(), file, dir); }).ExitCode, 143);
  }
  // Nothing was written, deleted, made or published.
  EXPECT_EQ(dir.Read("DATA.SL2"), "0123456789");
  EXPECT_FALSE(dir.Exists("NEW.SL2"));
  EXPECT_FALSE(dir.Exists("LIST.TXT"));
}

TEST_F(FileServiceStops, CloseAndUnlockGiveBackWithASignalPending) {
  ASSERT_EQ(Files().Lock(file, 0, 4), kDosOk);
  raise(SIGTERM);
  EXPECT_EQ(Files().Unlock(file, 0, 4), kDosOk);
  EXPECT_EQ(Files().Close(file), kDosOk);
  EXPECT_FALSE(IsOpen(file));
  EXPECT_EQ(PendingSignal(), SIGTERM);
  test::CaptureStandardError err;
  EXPECT_EQ(StopTaken(TakeSignalStop).ExitCode, 143);
}

// A process whose file-size limit a write passes: the write fails as on a full disk instead of
// the process being killed by SIGXFSZ.
TEST(FileSizeLimitSignal, IsIgnoredSoTheWriteFailsWithCode101) {
  test::TempDir dir;
  const std::string name = dir.File("BIG.TXT");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CatchStopSignals();
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    DosFile f{name};
    if (Files().Create(f) != kDosOk) _exit(126);
    std::string bytes(8192, 'x');
    std::size_t put = 0;
    _exit(Files().Write(f, bytes.data(), bytes.size(), put));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kShortWrite);
}

}  // namespace
}  // namespace rostram::test
