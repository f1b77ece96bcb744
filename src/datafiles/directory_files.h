// The two files of one file directory: the tree file Path + Name + ".SL2" of FileEntry records
// (file_entry.h) and the description file Path + Name + ".EDF". Also the two data-file slot
// groups, which the program starts closed and closes again at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafiles/directory_header.h"
#include "datafiles/file_entry.h"
#include "platform/files.h"
#include "recfile/record_file.h"

namespace rostram {

struct DirectoryFiles {
  RecordFile TreeFile;
  RecordFile DescFile;
  std::array<std::uint8_t, kDirHeaderSize> DirHeader{};
  // The pair is opened for reading alone: the tree file is read-only (a CD-ROM, a read-only
  // mount, no write bits). It is listed as any other, and a missing description file beside
  // it is not made.
  bool ReadOnly = false;
};

// Why the last OpenDirectory answered false, kept so the run can say at its end why each area
// was left out, and a setup checker can say it before the first run.
enum class DirectoryMiss : std::uint8_t {
  kNone,
  kNotInIndex,  // no area of that name in the catalogue's index
  kTreeFile,    // the tree file could not be opened: Code says why
};

struct DirectoryFailure {
  DirectoryMiss What = DirectoryMiss::kNone;
  DosCode Code = kDosOk;
  std::string TreeFile;  // its DOS name (Path + Name + ".SL2")
};

extern DirectoryFiles CurrentDirectory;
extern DirectoryFailure LastDirectoryFailure;
// What the last OpenDirectory's open of the description file answered: 0 it is open, 2 it was
// missing and a new one was made (unless that failed, or the pair is read-only), else why it
// stays closed.
extern DosCode LastDescriptionOpen;
extern std::array<RecordFile, 2> SlotGroupA;
extern std::array<RecordFile, 3> SlotGroupB;

void StartSlotGroupA();
void StartSlotGroupB();
void StartDirectoryFiles();
bool OpenDirectory(std::string_view name, DirectoryFiles& dir);
void CloseDirectory(DirectoryFiles& dir);
// Why an area was left out, in words for a sysop: "its tree file C:\FILES\GAMES\GAMES.SL2
// (/srv/dos/c/FILES/GAMES/GAMES.SL2): file not found", "... D:\CD\CD.SL2: drive D: is not
// mapped; set ROSTRAM_DRIVE_D to its directory".
std::string DirectoryFailureWords(const DirectoryFailure& failure);
void ReadFileEntry(std::int32_t n, FileEntry& destination);
std::int32_t DirectoryRoot();

}  // namespace rostram
