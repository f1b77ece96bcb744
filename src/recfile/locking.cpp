#include "recfile/locking.h"

#include "platform/console.h"
#include "platform/dos_system.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "system/delay.h"

namespace rostram {

std::uint16_t DosVersion = 0;
bool LockingEnabled = false;

namespace {

// Region locking and the commit need DOS 3.30 or later.
constexpr std::uint16_t kSharingDosVersion = 33;
constexpr std::int16_t kLockPauseTicks = 9;

// SHARE absent, a bad handle and a full SHARE table are not worth retrying.
constexpr DosCode kShareAbsent = 1;

[[noreturn]] void StopForShare(const char* message) {
  ConsoleBeginErrorLine();
  ConsoleEndLine();
  ConsoleWriteLine(message);
  StopProgram(2);
}

DosCode RegionCall(RegionMode mode, DosFile& file, std::int32_t offset, std::int32_t length) {
  auto from = static_cast<std::uint32_t>(offset);
  auto size = static_cast<std::uint32_t>(length);
  return mode == RegionMode::Lock ? Files().Lock(file, from, size)
                                  : Files().Unlock(file, from, size);
}

}  // namespace

void ReadDosVersion() {
  DosVersionNumbers v = GetDosVersion();
  DosVersion = static_cast<std::uint16_t>(10 * v.Major + v.Minor / 10);
}

void SetLockingEnabled(bool on) {
  LockingEnabled = on;
  Files().SetForeignLockCheck(on);
}

DosCode RegionLock(RegionMode mode, DosFile& file, std::int32_t offset, std::int32_t length) {
  if (!LockingEnabled) return kDosOk;
  if (DosVersion < kSharingDosVersion) {
    ConsoleBeginErrorLine();
    ConsoleWriteLine("DOS 3.3 or higher is required for running multinode systems.");
    StopProgram(2);
  }
  DosCode result = kDosOk;
  NodeWait wait;
  const FileOperation operation =
      mode == RegionMode::Lock ? FileOperation::Lock : FileOperation::Unlock;
  for (int attempts = 0; attempts < kMaxLockAttempts;) {
    result = RegionCall(mode, file, offset, length);
    if (result == kDosOk) return kDosOk;
    ReportShareError(result);
    if (!WaitForNodes) return result;
    // Only a region held through another open file is a node's doing.
    if (result == kLockViolation) {
      PauseForNode(wait, file, operation, kLockPauseTicks);
    } else {
      WaitTicks(kLockPauseTicks);
    }
    ++attempts;
  }
  return result;
}

void ReportShareError(DosCode code) {
  switch (code) {
    case kShareAbsent:
      StopForShare("Share not detected.  Load SHARE.EXE or equivalent.");
    case kInvalidHandle:
      StopForShare("Invalid file handle");
    case kShareBufferOverflow:
      StopForShare("SHARE buffer overflow");
    default:
      return;
  }
}

void CommitFile(DosFile& file) {
  if (DosVersion >= kSharingDosVersion) {
    Files().Commit(file);
    return;
  }
  // Closing a duplicate writes the buffers and the directory entry while the file stays open.
  DosFile copy;
  AssignName(copy, NameOf(file));
  if (Files().Duplicate(file, copy) == kDosOk) Files().Close(copy);
}

}  // namespace rostram
