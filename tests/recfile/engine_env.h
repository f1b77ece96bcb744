// What the engine's tests share: a fresh directory, the fake clock, a captured console, the
// engine started as the program starts it, and a way to run a stop through the ExitChain.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "config/config.h"
#include "doubles/capture_console.h"
#include "doubles/fake_clock.h"
#include "platform/dos_names.h"
#include "platform/dos_system.h"
#include "platform/exit_chain.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/error_report.h"
#include "recfile/locking.h"
#include "support/stop_of.h"
#include "support/temp_dir.h"
#include "system/delay.h"

namespace rostram::test {

// Handlers standing for the services installed before and after the engine: each counts its
// runs and hands the chain on as every handler must.
inline int EarlierHandlerRuns = 0;
inline int LaterHandlerRuns = 0;
inline ExitHandler EarlierSaved = nullptr;
inline ExitHandler LaterSaved = nullptr;
inline void EarlierHandler() {
  SetExitHandler(EarlierSaved);
  ++EarlierHandlerRuns;
}
inline void LaterHandler() {
  SetExitHandler(LaterSaved);
  ++LaterHandlerRuns;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartExitChain();
    StartDosNames();
    SetDosVersion(std::nullopt);
    EarlierHandlerRuns = LaterHandlerRuns = 0;
    EarlierSaved = CurrentExitHandler();
    SetExitHandler(EarlierHandler);
    StartConfig();
    StartRecordEngine();
    LaterSaved = CurrentExitHandler();
    SetExitHandler(LaterHandler);
    TimingMode = 1;
  }

  void TearDown() override {
    SetLockingEnabled(false);
    StartExitChain();
    SetDosVersion(std::nullopt);
  }

  ProgramStop StopOf(const std::function<void()>& action) { return test::StopOf(action); }

  // The ExitChain of a run that ended normally.
  void EndRun() { RunExitChain(ProgramStop{}); }

  void ExpectEachHandlerRanOnce() {
    EXPECT_EQ(EarlierHandlerRuns, 1);
    EXPECT_EQ(LaterHandlerRuns, 1);
    EXPECT_EQ(CurrentExitHandler(), nullptr);
  }

  TempDir dir;
  FakeClock clock;
  CaptureConsole console;
};

// A second open file description of a file, as another BBS node holds it.
class OtherNode {
 public:
  explicit OtherNode(const std::string& hostPath) : fd_(::open(hostPath.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0) << hostPath;
  }
  ~OtherNode() {
    if (fd_ >= 0) ::close(fd_);
  }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  void Lock(off_t offset, off_t length) { Set(F_WRLCK, offset, length); }
  void Release(off_t offset, off_t length) { Set(F_UNLCK, offset, length); }
  void Append(const std::string& bytes) {
    ASSERT_GE(::lseek(fd_, 0, SEEK_END), 0);
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  void Set(short type, off_t offset, off_t length) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = offset;
    region.l_len = length;
    ASSERT_EQ(::fcntl(fd_, F_OFD_SETLK, &region), 0);
  }
  int fd_;
};

// While it lives, every release of the time slice (each pause of a wait) also runs `then`,
// after the fake clock has let the time pass: a test lets another node's lock go there after so
// many pauses.
class AtEachPause {
 public:
  AtEachPause(FakeClock& clock, std::function<void()> then)
      : clock_(clock), saved_(clock.Multitasker.OnRelease), then_(std::move(then)) {
    clock_.Multitasker.OnRelease = [this] {
      if (saved_) saved_();
      then_();
    };
  }
  ~AtEachPause() { clock_.Multitasker.OnRelease = saved_; }
  AtEachPause(const AtEachPause&) = delete;
  AtEachPause& operator=(const AtEachPause&) = delete;

 private:
  FakeClock& clock_;
  std::function<void()> saved_;
  std::function<void()> then_;
};

// Opens a file of the test directory the way the engine opens data files.
inline DosFile OpenData(const TempDir& dir, const std::string& name) {
  DosFile f;
  f.Name = dir.File(name);
  EXPECT_EQ(Files().Open(f, OpenMode), kDosOk) << f.Name;
  return f;
}

}  // namespace rostram::test
