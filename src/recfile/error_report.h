// The record-file engine's start-up and its I/O error report at exit.
#pragma once

namespace rostram {

// Start-up step 4: LastIoError := 0, OpenMode deny-none read/write, nodes waited for, the DOS
// version read, locking off, no damaged file met yet, no walk's pieces kept, IoErrorReport
// installed.
void StartRecordEngine();
// The ExitChain handler: explains LastIoError when the engine's last operation failed.
void IoErrorReport();

}  // namespace rostram
