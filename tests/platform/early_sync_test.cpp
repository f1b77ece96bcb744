// Syncs made early by the helper thread: waited for before a descriptor is named or closed,
// their failures kept for the publish, signals left to the run, and a child made by fork()
// starting afresh.
#include "publish/early_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

std::atomic<int> syncs{0};
std::atomic<bool> lastDone{false};
std::atomic<bool> signalsBlocked{true};
std::atomic<bool> descriptorOpen{true};
std::atomic<int> failWith{0};

// Slow enough that a caller who does not wait for it finishes first.
int SlowSync(int fd) {
  lastDone = false;
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  if (!sigismember(&mask, SIGTERM) || !sigismember(&mask, SIGINT)) signalsBlocked = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  if (fcntl(fd, F_GETFD) < 0) descriptorOpen = false;
  ++syncs;
  lastDone = true;
  if (failWith != 0) {
    errno = failWith;
    return -1;
  }
  return 0;
}

// `megabytes` pieces of 1 MB written to `f`; false when a write failed.
bool WriteMegabytes(DosFile& f, int megabytes) {
  const std::string megabyte(std::size_t{1} << 20, 'x');
  for (int i = 0; i < megabytes; ++i) {
    std::size_t n = 0;
    if (Files().Write(f, megabyte.data(), megabyte.size(), n) != kDosOk) return false;
  }
  return true;
}

class EarlySyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    syncs = 0;
    lastDone = false;
    signalsBlocked = true;
    descriptorOpen = true;
    failWith = 0;
    SetFileService(nullptr);
    SetEarlySyncs(kStep, SlowSync);
  }
  void TearDown() override { SetEarlySyncs(0, nullptr); }

  // A list to be published, written in `megabytes` pieces of 1 MB.
  void WriteList(DosFile& f, int megabytes) {
    ASSERT_EQ(Files().CreateUnnamed(f, dir_.File("filelist.txt"), Naming::kReplacesTarget), kDosOk);
    ASSERT_TRUE(WriteMegabytes(f, megabytes));
  }

  // In a child: a list of 6 MB, committed halfway and published; the child's exit status says
  // how it went.
  void ForkedChildMakesEarlySyncs();

  static constexpr std::int64_t kStep = std::int64_t{2} << 20;
  TempDir dir_;
};

// The syncs asked for as the file grew have all been made, in the helper with every signal
// blocked, before the file is named; and the name still comes after the last sync of its own.
TEST_F(EarlySyncTest, PublishWaitsForEverySyncAskedFor) {
  DosFile f;
  WriteList(f, 7);
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  EXPECT_TRUE(lastDone);
  EXPECT_GE(syncs, 1);
  EXPECT_LE(syncs, 3);
  EXPECT_TRUE(signalsBlocked);
  EXPECT_EQ(Files().Close(f), kDosOk);
  EXPECT_EQ(dir_.Read("filelist.txt").size(), std::size_t{7} << 20);
}

// A file dropped unpublished is not closed under a sync of it.
TEST_F(EarlySyncTest, CloseWaitsForTheSyncUnderWay) {
  DosFile f;
  WriteList(f, 3);
  EXPECT_EQ(Files().Close(f), kDosOk);
  EXPECT_TRUE(lastDone);
  EXPECT_TRUE(descriptorOpen);
  EXPECT_FALSE(dir_.Exists("filelist.txt"));
}

// An early sync that failed may have been the only one to see the failed write: the publish
// fails with its code and the old list stays, though the sync before the name succeeds.
TEST_F(EarlySyncTest, AFailedEarlySyncFailsThePublish) {
  dir_.Write("filelist.txt", "old list");
  failWith = EIO;
  DosFile f;
  WriteList(f, 3);
  EXPECT_EQ(Files().Publish(f, dir_.File("filelist.txt")), DosCodeFromErrno(EIO));
  Files().Close(f);
  EXPECT_EQ(dir_.Read("filelist.txt"), "old list");
  // Told once: the next file starts with no failure.
  failWith = 0;
  WriteList(f, 3);
  EXPECT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  Files().Close(f);
}

// A commit of the file sees the failure too: its own sync may not.
TEST_F(EarlySyncTest, AFailedEarlySyncFailsTheCommit) {
  failWith = EIO;
  DosFile f;
  WriteList(f, 3);
  EXPECT_EQ(Files().Commit(f), DosCodeFromErrno(EIO));
  Files().Close(f);
}

// Once named, the file is synced by its writer's commits, not early.
TEST_F(EarlySyncTest, APublishedFileIsNotSyncedEarly) {
  DosFile f;
  WriteList(f, 1);
  ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);
  ASSERT_TRUE(WriteMegabytes(f, 5));
  EXPECT_EQ(Files().Commit(f), kDosOk);
  Files().Close(f);
  EXPECT_EQ(syncs, 0);
}

// A scratch file, and a file that grows by less than a step, are never synced early.
TEST_F(EarlySyncTest, SmallAndScratchFilesAreNotSyncedEarly) {
  DosFile scratch;
  ASSERT_EQ(Files().CreateUnnamed(scratch, dir_.File("TEMPF.$$$"), Naming::kScratch), kDosOk);
  ASSERT_TRUE(WriteMegabytes(scratch, 5));
  Files().Close(scratch);
  DosFile small;
  WriteList(small, 1);
  ASSERT_EQ(Files().Publish(small, dir_.File("filelist.txt")), kDosOk);
  Files().Close(small);
  EXPECT_EQ(syncs, 0);
}

// Lists and scratch files made by the run's own thread and written and closed by threads of
// their own, each its own file, at the same time: each list is synced early and comes out whole
// (ThreadSanitizer, which .ci/run runs this suite under, sees the unnamed files' table shared).
TEST_F(EarlySyncTest, ThreadsWritingFilesOfTheirOwn) {
  constexpr int kThreads = 4;
  DosFile lists[kThreads], scratches[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(Files().CreateUnnamed(lists[i], dir_.File("list" + std::to_string(i) + ".txt"),
                                    Naming::kReplacesTarget),
              kDosOk);
    ASSERT_EQ(Files().CreateUnnamed(scratches[i], dir_.File("TEMP" + std::to_string(i) + ".$$$"),
                                    Naming::kScratch),
              kDosOk);
  }
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      if (WriteMegabytes(scratches[i], 2) && WriteMegabytes(lists[i], 5)) ++written;
      Files().Close(scratches[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(written, kThreads);
  for (int i = 0; i < kThreads; ++i) {
    const std::string name = "list" + std::to_string(i) + ".txt";
    EXPECT_EQ(Files().Publish(lists[i], dir_.File(name)), kDosOk);
    Files().Close(lists[i]);
    EXPECT_EQ(dir_.Read(name).size(), std::size_t{5} << 20);
  }
  EXPECT_GE(syncs, kThreads);
  EXPECT_TRUE(descriptorOpen);
}

// A child made by fork() after the helper started has none of its parent's threads: it makes
// its own early syncs, several, and waits for none of its parent's. Forked while the parent's
// helper waits for work, and while it syncs.
TEST_F(EarlySyncTest, AChildOfForkStartsAfresh) {
  for (bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "helper waiting" : "helper syncing");
    DosFile f;
    WriteList(f, 3);
    if (idle) {
      ASSERT_EQ(Files().Publish(f, dir_.File("filelist.txt")), kDosOk);  // waits for the syncs
    }
    ForkedChildMakesEarlySyncs();
    EXPECT_EQ(Files().Close(f), kDosOk);
  }
}

void EarlySyncTest::ForkedChildMakesEarlySyncs() {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child that hangs fails the test instead of stopping it
    syncs = 0;  // the child's own count, not the parent's copied with it
    DosFile own;
    own.Name = dir_.File("CHILD.TXT");
    if (Files().CreateUnnamed(own, own.Name, Naming::kReplacesTarget) != kDosOk) _exit(10);
    // A commit waits for the syncs asked for so far, so the helper goes idle between the two
    // halves and must make a sync after that as well.
    if (!WriteMegabytes(own, 3) || Files().Commit(own) != kDosOk) _exit(11);
    if (!WriteMegabytes(own, 3)) _exit(11);
    if (Files().Publish(own, own.Name) != kDosOk) _exit(12);
    Files().Close(own);
    _exit(syncs >= 2 ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace rostram::test
