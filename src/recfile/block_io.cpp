#include "recfile/block_io.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/stop.h"
#include "recfile/steady_reads.h"
#include "system/delay.h"
#include "system/multitasker.h"

namespace rostram {

std::int16_t LastIoError = 0;
std::uint8_t OpenMode = kOpenSharedRW;
bool WaitForNodes = true;

namespace {

// A name as error lines show it: up to the first zero character, at most 255 characters, with
// no control byte that could drive the terminal.
constexpr std::size_t kShownNameRoom = 255;

// The refresh copies a grown tail through buffers of at most this many bytes, so a tail of
// any length is carried over without one huge allocation.
constexpr std::int64_t kTailPiece = 65535;

const char* OperationWord(FileOperation operation) {
  switch (operation) {
    case FileOperation::Lock:
      return "LOCK";
    case FileOperation::Unlock:
      return "UNLOCK";
    case FileOperation::Read:
      return "READ";
    case FileOperation::Write:
      return "WRITE";
    case FileOperation::Open:
      return "OPEN";
  }
  return "";
}

std::string ShownName(const std::string& name) {
  std::size_t end = std::min(name.find('\0'), kShownNameRoom);
  return ShownText(std::string_view(name).substr(0, end));
}

bool IsBusy(DosCode code) {
  return code == kAccessDenied || code == kLockViolation;
}

// One attempt: one positioning and one transfer of the whole block.
DosCode TryRead(DosFile& file, void* destination, std::int32_t offset, std::uint16_t count) {
  DosCode code = Files().Seek(file, offset);
  if (code != kDosOk) return code;
  std::size_t got = 0;
  code = Files().Read(file, destination, count, got);
  if (code == kDosOk && got < count) code = kShortRead;
  return code;
}

DosCode TryWrite(DosFile& file, const void* source, std::int32_t offset, std::uint16_t count) {
  DosCode code = Files().Seek(file, offset);
  if (code != kDosOk) return code;
  std::size_t put = 0;
  code = Files().Write(file, source, count, put);
  if (code == kDosOk && put < count) code = kShortWrite;
  return code;
}

// The second handle of a refresh is closed whatever way the refresh ends; only the close of
// a refresh that ran to its end is checked.
struct SecondHandle {
  DosFile File;
  ~SecondHandle() {
    if (IsOpen(File)) Files().Close(File);
  }
};

void CopyTail(DosFile& own, DosFile& second, std::int64_t from, std::int64_t to) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(to - from, kTailPiece)));
  for (std::int64_t at = from; at < to;) {
    auto piece = static_cast<std::uint16_t>(std::min(to - at, kTailPiece));
    ReadBlock(second, buffer.data(), static_cast<std::int32_t>(at), piece);
    WriteBlock(own, buffer.data(), static_cast<std::int32_t>(at), piece);
    at += piece;
  }
}

void RefreshFileSize(DosFile& file) {
  std::int64_t oldSize = 0;
  CheckIo(Files().SeekEnd(file, oldSize), "get size of", file.Name);

  SecondHandle second;
  AssignName(second.File, NameOf(file));
  LastIoError = static_cast<std::int16_t>(Files().Open(second.File, OpenMode));
  if (LastIoError != 0) return;

  std::int64_t newSize = 0;
  CheckIo(Files().SeekEnd(second.File, newSize), "get size of", file.Name);
  // Offsets of the engine are 32-bit: a tail beyond that range cannot be addressed.
  newSize = std::min<std::int64_t>(newSize, INT32_MAX);
  if (newSize > oldSize) CopyTail(file, second.File, oldSize, newSize);

  CheckIo(Files().Close(second.File), "close", file.Name);
}

// The retry rules shared by reads and writes: one refresh after a first short transfer, a
// pause after every busy answer (the last one included), at most kMaxBusyAttempts of those.
// A node holds a record or a header for a moment: before the pauses begin, the transfer is
// tried again kQuickBusyTries times, each after the time slice is given up (about a
// millisecond on the host), so that a moment's lock does not cost half a second.
template <typename Attempt>
void TransferWithRetries(DosFile& file, FileOperation operation, Attempt attempt) {
  LastIoError = 0;
  int busyTries = 0;
  int quickTries = 0;
  bool first = true;
  NodeWait wait;
  for (;;) {
    LastIoError = static_cast<std::int16_t>(attempt());
    if (LastIoError == kShortRead && first) {
      first = false;
      RefreshFileSize(file);
      continue;
    }
    first = false;
    if (IsBusy(LastIoError) && WaitForNodes) {
      if (quickTries < kQuickBusyTries) {
        ++quickTries;
        ReleaseTimeSlice();
        continue;
      }
      PauseForNode(wait, file, operation, kBusyPauseTicks);
      if (++busyTries < kMaxBusyAttempts) continue;
    }
    break;
  }
  if (LastIoError != 0) ReportFileError(file, operation, LastIoError);
}

}  // namespace

void PauseForNode(NodeWait& wait, const DosFile& file, FileOperation operation,
                  std::int16_t ticks) {
  wait.Ticks += WaitTicks(ticks);
  if (wait.Told || wait.Ticks < kWaitToldAfterTicks) return;
  wait.Told = true;
  WriteDiagnostic(ShownName(file.Name) + " is held by another node; the run waits for it (" +
                  OperationWord(operation) + " refused for " +
                  std::to_string(wait.Ticks * 10 / 182) + " seconds)");
}

void ReadBlock(DosFile& file, void* destination, std::int32_t offset, std::uint16_t count) {
  TransferWithRetries(file, FileOperation::Read,
                      [&] { return TryRead(file, destination, offset, count); });
}

void ReadRecordBlock(DosFile& file, void* destination, std::int32_t offset, std::uint16_t count) {
  TransferWithRetries(file, FileOperation::Read, [&] {
    return count == 0 ? TryRead(file, destination, offset, count)
                      : ReadSteadyRecord(file, offset, destination, count);
  });
}

void WriteBlock(DosFile& file, const void* source, std::int32_t offset, std::uint16_t count) {
  TransferWithRetries(file, FileOperation::Write,
                      [&] { return TryWrite(file, source, offset, count); });
}

void ReportFileError(const DosFile& file, FileOperation operation, DosCode code) {
  ConsoleBeginErrorLine();
  ConsoleWrite(OperationWord(operation));
  ConsoleWrite(" Error ");
  ConsoleWriteNumber(code);
  ConsoleWrite(" on file ");
  ConsoleWrite(ShownName(file.Name));
  ConsoleEndLine();
  if (operation == FileOperation::Read || operation == FileOperation::Write) StopProgram(2);
}

}  // namespace rostram
