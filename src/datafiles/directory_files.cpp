#include "datafiles/directory_files.h"

#include <string>

#include "areas/lookup.h"
#include "platform/bytes.h"
#include "platform/dos_names.h"
#include "platform/exit_chain.h"
#include "platform/host_mapping.h"
#include "recfile/block_io.h"

namespace rostram {

DirectoryFiles CurrentDirectory;
DirectoryFailure LastDirectoryFailure;
DosCode LastDescriptionOpen = kDosOk;
std::array<RecordFile, 2> SlotGroupA;
std::array<RecordFile, 3> SlotGroupB;

namespace {

ExitHandler SavedDirectoryExit = nullptr;
ExitHandler SavedSlotGroupAExit = nullptr;
ExitHandler SavedSlotGroupBExit = nullptr;

// A missing description file is made empty: 256-byte records after a 128-byte header area.
constexpr std::uint16_t kDescRecordSize = 256;
constexpr std::int32_t kDescHeaderArea = 128;

void SlotGroupAExit() {
  SetExitHandler(SavedSlotGroupAExit);
  for (RecordFile& rf : SlotGroupA) CloseRecordFile(rf);
}

void SlotGroupBExit() {
  SetExitHandler(SavedSlotGroupBExit);
  for (RecordFile& rf : SlotGroupB) CloseRecordFile(rf);
}

void DirectoryFilesExit() {
  SetExitHandler(SavedDirectoryExit);
  if (CurrentDirectory.TreeFile.IsOpen) CloseDirectory(CurrentDirectory);
}

// A tree file that may only be read (a CD-ROM, a read-only mount, no write bits, a link that
// may be read but not written through) is opened for reading alone: the listing only reads it.
// Its description file is read alone too, as it lies on the same medium.
bool OpenTreeFile(DirectoryFiles& dir) {
  dir.ReadOnly = false;
  if (OpenRecordFile(dir.TreeFile, dir.DirHeader)) return true;
  if (LastIoError != kAccessDenied) return false;
  dir.ReadOnly = OpenRecordFileForReading(dir.TreeFile, dir.DirHeader);
  return dir.ReadOnly;
}

}  // namespace

void StartSlotGroupA() {
  for (RecordFile& rf : SlotGroupA) InitRecordFile(rf);
  SavedSlotGroupAExit = CurrentExitHandler();
  SetExitHandler(SlotGroupAExit);
}

void StartSlotGroupB() {
  for (RecordFile& rf : SlotGroupB) InitRecordFile(rf);
  SavedSlotGroupBExit = CurrentExitHandler();
  SetExitHandler(SlotGroupBExit);
}

void StartDirectoryFiles() {
  InitRecordFile(CurrentDirectory.TreeFile);
  InitRecordFile(CurrentDirectory.DescFile);
  CurrentDirectory.DirHeader.fill(0);
  CurrentDirectory.ReadOnly = false;
  LastDirectoryFailure = DirectoryFailure{};
  LastDescriptionOpen = kDosOk;
  SavedDirectoryExit = CurrentExitHandler();
  SetExitHandler(DirectoryFilesExit);
}

bool OpenDirectory(std::string_view name, DirectoryFiles& dir) {
  if (dir.TreeFile.IsOpen) CloseDirectory(dir);
  LastDirectoryFailure = DirectoryFailure{};
  const AreaRecord* rec = FindArea(name, kFileDirs);
  if (rec == nullptr) {
    LastDirectoryFailure.What = DirectoryMiss::kNotInIndex;
    return false;
  }
  // The parts are joined as they stand: Path ends in its own backslash, and name keeps its case.
  // Both come from the area list, which is no sysop's word: the files stay on their drive.
  const std::string tree = JoinDataName({AreaPath(*rec), name, ".SL2"});
  const std::string desc = JoinDataName({AreaPath(*rec), name, ".EDF"});
  AssignRecordFile(dir.TreeFile, {tree, NameOrigin::kData});
  AssignRecordFile(dir.DescFile, {desc, NameOrigin::kData});
  // The header block is read with the FileHeader, in one read: it lies right behind it.
  static_assert(kDirHeaderOffset == kFileHeaderSize && kDirHeaderSize <= kLargestHeaderRead);
  if (!OpenTreeFile(dir)) {
    LastDirectoryFailure = DirectoryFailure{DirectoryMiss::kTreeFile, LastIoError, tree};
    return false;
  }
  UpdateAreaAttrs(name, dir.DirHeader.data());
  const bool descOpen =
      dir.ReadOnly ? OpenRecordFileForReading(dir.DescFile, {}) : OpenRecordFile(dir.DescFile);
  LastDescriptionOpen = descOpen ? kDosOk : LastIoError;
  if (!descOpen && LastIoError == kFileNotFound && !dir.ReadOnly) {
    dir.DescFile.RecordSize = kDescRecordSize;
    dir.DescFile.DataOffset = kDescHeaderArea;
    CreateRecordFile(dir.DescFile, &dir.TreeFile);
  }
  return true;
}

void CloseDirectory(DirectoryFiles& dir) {
  CloseRecordFile(dir.TreeFile);
  CloseRecordFile(dir.DescFile);
}

std::string DirectoryFailureWords(const DirectoryFailure& failure) {
  if (failure.What == DirectoryMiss::kNotInIndex) return "no area of its name is in the index";
  const HostMapping mapping = HostMappingOf({failure.TreeFile, NameOrigin::kData});
  return "its tree file " + NameWithHostPath(failure.TreeFile, mapping) + ": " +
         RefusalReason(failure.Code, mapping);
}

// Records of any RecordSize are read safely: a shorter record leaves the fields beyond it zero,
// a longer one gives only its first 256 bytes.
void ReadFileEntry(std::int32_t n, FileEntry& destination) {
  ReadRecord(CurrentDirectory.TreeFile, n, destination.data(), destination.size());
}

std::int32_t DirectoryRoot() {
  return TreeRoot(CurrentDirectory.TreeFile);
}

}  // namespace rostram
