// Shared block I/O: a block of a data file read or written at a byte offset, riding out other
// nodes' denials (5) and locks (33) with pauses and retries, and a stale end of file (100) with
// one refresh. A lasting failure prints one line and stops with exit code 2.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace rostram {

// Result code of the engine's last operation; 0 for success.
extern std::int16_t LastIoError;
// The DOS open mode of every data file opened other than as a text file: read/write, deny none,
// so other nodes go on reading and writing the files this run holds open.
extern std::uint8_t OpenMode;

enum class FileOperation { Lock, Unlock, Read, Write, Open };

// Whether an answer that another node holds the bytes (5, 33) is ridden out with pauses and
// retries, as a run does, or is the failure at once, with no pause: a setup check must never
// wait for a node, nor keep one waiting. On after StartRecordEngine.
extern bool WaitForNodes;

inline constexpr int kMaxBusyAttempts = 121;
// Tries made at once, each after the time slice is given up, before the pauses begin.
inline constexpr int kQuickBusyTries = 8;
inline constexpr std::int16_t kBusyPauseTicks = 9;

// A wait for bytes that another node holds: the pauses of one read, write or lock. Once they
// have lasted about five seconds, one line on standard error names the file and says that the
// run waits for it, so a sysop knows why a run stands still for up to a minute.
struct NodeWait {
  std::int32_t Ticks = 0;  // waited so far, on the delay service's clock
  bool Told = false;
};

inline constexpr std::int32_t kWaitToldAfterTicks = 91;  // five seconds of 18.2 ticks

// Pauses `ticks` for `file`, which another node holds, and tells the wait once it is long.
void PauseForNode(NodeWait& wait, const DosFile& file, FileOperation operation, std::int16_t ticks);

void ReadBlock(DosFile& file, void* destination, std::int32_t offset, std::uint16_t count);
void WriteBlock(DosFile& file, const void* source, std::int32_t offset, std::uint16_t count);
// ReadBlock of one record, which is used only as it stood at one moment (steady_reads.h): a
// record another node holds, or that changes at every look, is waited for as a locked one.
void ReadRecordBlock(DosFile& file, void* destination, std::int32_t offset, std::uint16_t count);
// Prints "READ Error 100 on file C:\FILES\GAMES.SL2" and the like. Stops with exit code 2 for
// READ and WRITE; returns for LOCK, UNLOCK and OPEN, whose callers decide.
void ReportFileError(const DosFile& file, FileOperation operation, DosCode code);

}  // namespace rostram
