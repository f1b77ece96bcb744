// Record files, opened, read and written through the DOS services (the layout of their
// headers: record_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files.h"
#include "recfile/record_layout.h"

namespace rostram {

struct RecordFile {
  DosFile File;
  bool IsOpen = false;
  std::int16_t LockDepth = 0;
  std::uint16_t RecordSize = 0;
  std::int32_t DataOffset = 0;  // before a create: the size of the header area
  FileHeader HeaderCopy;
};

void InitRecordFile(RecordFile& rf);
// The file's name and its origin: a name composed from the BBS's data is mapped by the data
// rules (dos_names.h).
void AssignRecordFile(RecordFile& rf, DosName dosName);
bool OpenRecordFile(RecordFile& rf);
// The same, reading the first headerArea.size() bytes of the header area (at most
// kLargestHeaderRead) with the FileHeader, in one read: a user that reads its header area at
// every open spares a read of its own.
inline constexpr std::size_t kLargestHeaderRead = 256;
bool OpenRecordFile(RecordFile& rf, std::span<std::uint8_t> headerArea);
// The same, opened for reading alone (kOpenReadOnly): a file that may not be written, on a
// read-only medium, is still read, and any write to it answers 5.
bool OpenRecordFileForReading(RecordFile& rf, std::span<std::uint8_t> headerArea);
// Makes the file whole under no name and then gives it its name, unless a file of that name
// appeared meanwhile (a node made it): that file is opened instead, as OpenRecordFile does. A
// new file takes the owner and group of the open `sameOwnerAs` (a description file those of
// its tree file) as far as the host allows.
bool CreateRecordFile(RecordFile& rf, const RecordFile* sameOwnerAs = nullptr);
void CloseRecordFile(RecordFile& rf);
// 32-bit arithmetic that wraps as the stored format's does, without signed overflow; inline, as
// a walk takes one for every link it follows.
inline std::int32_t RecordAddress(const RecordFile& rf, std::int32_t n) {
  std::uint32_t address = (static_cast<std::uint32_t>(n) - 1u) * rf.RecordSize +
                          static_cast<std::uint32_t>(rf.DataOffset);
  return static_cast<std::int32_t>(address);
}
// Reads record n into a buffer of `size` bytes: the first min(RecordSize, size) bytes come from
// the file, any bytes beyond RecordSize are zero.
void ReadRecord(RecordFile& rf, std::int32_t n, void* destination, std::size_t size);
// The TreeHeader as the file holds it now, in one read.
TreeHeader ReadTreeHeader(RecordFile& rf);
// Each reads the TreeHeader afresh: another node may have changed the tree since.
std::int32_t TreeRoot(RecordFile& rf);
std::int32_t TreeCount(RecordFile& rf);
bool WriteFileHeader(RecordFile& rf);
bool LockHeader(RecordFile& rf);
void UnlockHeader(RecordFile& rf);

}  // namespace rostram
