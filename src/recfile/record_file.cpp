#include "recfile/record_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "recfile/block_io.h"
#include "recfile/locking.h"

namespace rostram {

namespace {

constexpr std::uint16_t kNewHeaderMark = 10;
constexpr std::int32_t kHeaderRegionOffset = 0;
constexpr std::int32_t kHeaderRegionLength = static_cast<std::int32_t>(kFileHeaderSize);

// One WriteBlock carries at most this many bytes.
constexpr std::size_t kLargestBlock = 65535;

// 0 when the header region is held (or was already held), else the refused lock's code.
DosCode LockHeaderRegion(RecordFile& rf) {
  if (rf.LockDepth > 0) {
    ++rf.LockDepth;
    return kDosOk;
  }
  DosCode code = RegionLock(RegionMode::Lock, rf.File, kHeaderRegionOffset, kHeaderRegionLength);
  if (code == kDosOk) {
    rf.LockDepth = 1;
    return kDosOk;
  }
  ReportFileError(rf.File, FileOperation::Lock, code);
  return code;
}

DosCode WriteFileHeaderLocked(RecordFile& rf) {
  DosCode code = LockHeaderRegion(rf);
  if (code != kDosOk) return code;
  std::array<std::uint8_t, kFileHeaderSize> bytes{};
  EncodeFileHeader(bytes, rf.HeaderCopy);
  WriteBlock(rf.File, bytes.data(), 0, static_cast<std::uint16_t>(bytes.size()));
  UnlockHeader(rf);
  return kDosOk;
}

// The FileHeader, and after it as many bytes of the header area as `headerArea` holds.
void ReadFileHeader(RecordFile& rf, std::span<std::uint8_t> headerArea) {
  std::array<std::uint8_t, kFileHeaderSize + kLargestHeaderRead> bytes{};
  const std::size_t area = std::min(headerArea.size(), kLargestHeaderRead);
  ReadBlock(rf.File, bytes.data(), 0, static_cast<std::uint16_t>(kFileHeaderSize + area));
  rf.HeaderCopy = DecodeFileHeader(bytes);
  std::copy_n(bytes.begin() + kFileHeaderSize, area, headerArea.begin());
}

void WriteEmptyHeaderArea(RecordFile& rf) {
  std::int64_t area =
      std::max<std::int64_t>(0, std::int64_t{rf.DataOffset} - std::int64_t{kFileHeaderSize});
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(
      std::min<std::int64_t>(area, static_cast<std::int64_t>(kLargestBlock))));
  std::int64_t at = 0;
  do {
    auto piece = static_cast<std::uint16_t>(std::min<std::int64_t>(area - at, zeros.size()));
    WriteBlock(rf.File, zeros.data(), static_cast<std::int32_t>(kFileHeaderSize + at), piece);
    at += piece;
  } while (at < area);
}

void DropUnpublished(RecordFile& rf) {
  Files().Close(rf.File);
  rf.IsOpen = false;
}

bool OpenInMode(RecordFile& rf, std::span<std::uint8_t> headerArea, std::uint8_t mode) {
  rf.IsOpen = false;
  LastIoError = static_cast<std::int16_t>(Files().Open(rf.File, mode));
  if (LastIoError != 0) return false;
  rf.LockDepth = 0;
  rf.IsOpen = true;
  ReadFileHeader(rf, headerArea);
  rf.RecordSize = rf.HeaderCopy.RecordSize;
  rf.DataOffset = rf.HeaderCopy.DataOffset;
  return true;
}

bool OpenMadeMeanwhile(RecordFile& rf, DosName name) {
  rf.File = DosFile{};
  AssignName(rf.File, name);
  return OpenRecordFile(rf);
}

}  // namespace

void InitRecordFile(RecordFile& rf) {
  rf.File = DosFile{};
  rf.IsOpen = false;
  rf.LockDepth = 0;
  rf.RecordSize = 0;
  rf.DataOffset = 0;
  rf.HeaderCopy = FileHeader{};
}

void AssignRecordFile(RecordFile& rf, DosName dosName) {
  AssignName(rf.File, dosName);
}

bool OpenRecordFile(RecordFile& rf) {
  return OpenRecordFile(rf, {});
}

bool OpenRecordFile(RecordFile& rf, std::span<std::uint8_t> headerArea) {
  return OpenInMode(rf, headerArea, OpenMode);
}

bool OpenRecordFileForReading(RecordFile& rf, std::span<std::uint8_t> headerArea) {
  return OpenInMode(rf, headerArea, kOpenReadOnly);
}

bool CreateRecordFile(RecordFile& rf, const RecordFile* sameOwnerAs) {
  rf.IsOpen = false;
  // The file is made whole under no name and only then given its name: a run that stops
  // part-way (a full disk, a kill) must not leave a file whose header is cut short, on which
  // every later open would fail. The name is taken only while it is free, so a file that a
  // node made meanwhile is never replaced: it is opened instead.
  const std::string text = rf.File.Name;
  const DosName name(text, rf.File.Origin);
  LastIoError = static_cast<std::int16_t>(Files().CreateUnnamed(rf.File, name, Naming::kFreshName));
  if (LastIoError == kFileExists) return OpenMadeMeanwhile(rf, name);
  if (LastIoError != 0) return false;
  if (sameOwnerAs != nullptr && sameOwnerAs->IsOpen) {
    Files().TakeOwnerOf(rf.File, sameOwnerAs->File);
  }
  rf.DataOffset =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(rf.DataOffset) + kFileHeaderSize);
  rf.HeaderCopy = FileHeader{kNewHeaderMark, rf.RecordSize, rf.DataOffset, 0};
  rf.LockDepth = 0;
  rf.IsOpen = true;
  // Another node holds the header of the file just made: it is not ours to finish, and a file
  // without its FileHeader must not be passed off as created.
  DosCode refused = WriteFileHeaderLocked(rf);
  if (refused != 0) {
    DropUnpublished(rf);
    LastIoError = static_cast<std::int16_t>(refused);
    return false;
  }
  WriteEmptyHeaderArea(rf);
  LastIoError = static_cast<std::int16_t>(Files().Publish(rf.File, name));
  if (LastIoError == 0) return true;
  const bool madeMeanwhile = LastIoError == kFileExists;
  DropUnpublished(rf);
  return madeMeanwhile && OpenMadeMeanwhile(rf, name);
}

void CloseRecordFile(RecordFile& rf) {
  if (!rf.IsOpen) return;
  if (rf.LockDepth > 0) {
    rf.LockDepth = 1;
    UnlockHeader(rf);
  }
  Files().Close(rf.File);
  rf.IsOpen = false;
}

void ReadRecord(RecordFile& rf, std::int32_t n, void* destination, std::size_t size) {
  std::size_t count = std::min<std::size_t>(rf.RecordSize, size);
  auto* bytes = static_cast<std::uint8_t*>(destination);
  if (size > count) std::memset(bytes + count, 0, size - count);
  ReadRecordBlock(rf.File, bytes, RecordAddress(rf, n), static_cast<std::uint16_t>(count));
}

TreeHeader ReadTreeHeader(RecordFile& rf) {
  std::array<std::uint8_t, kTreeHeaderSize> bytes{};
  ReadBlock(rf.File, bytes.data(), static_cast<std::int32_t>(kTreeHeaderOffset),
            static_cast<std::uint16_t>(bytes.size()));
  return DecodeTreeHeader(bytes);
}

std::int32_t TreeRoot(RecordFile& rf) {
  return ReadTreeHeader(rf).RootRecord;
}

std::int32_t TreeCount(RecordFile& rf) {
  return ReadTreeHeader(rf).EntryCount;
}

bool WriteFileHeader(RecordFile& rf) {
  return WriteFileHeaderLocked(rf) == 0;
}

bool LockHeader(RecordFile& rf) {
  return LockHeaderRegion(rf) == 0;
}

void UnlockHeader(RecordFile& rf) {
  if (rf.LockDepth <= 0) return;
  --rf.LockDepth;
  if (rf.LockDepth > 0) return;
  DosCode code = RegionLock(RegionMode::Unlock, rf.File, kHeaderRegionOffset, kHeaderRegionLength);
  if (code != 0) ReportFileError(rf.File, FileOperation::Unlock, code);
}

}  // namespace rostram
