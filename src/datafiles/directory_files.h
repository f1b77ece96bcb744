// The two files of one file directory: the tree file Path + Name + ".SL2" of FileEntry records
// and the description file Path + Name + ".EDF". Also the two data-file slot groups, which the
// program starts closed and closes again at its end.
//
// FileEntry, 256 bytes:
//     1 Left i32        30 FileDescription text (163 characters fit)   204 FileDate 3 bytes
//     5 Right i32      194 Size i32 (units of 128 bytes)               207 Downloads i32
//    17 FileName text[12]
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "recfile/record_file.h"
#include "text/text.h"

namespace rostram {

inline constexpr std::size_t kFileEntrySize = 256;
inline constexpr std::size_t kDirHeaderOffset = 12;
inline constexpr std::size_t kDirHeaderSize = 256;

namespace entry_field {
inline constexpr std::size_t kLeft = 1;
inline constexpr std::size_t kRight = 5;
inline constexpr std::size_t kFileName = 17;
inline constexpr std::size_t kFileNameRoom = 12;
inline constexpr std::size_t kDescription = 30;
inline constexpr std::size_t kDescriptionRoom = 163;
inline constexpr std::size_t kSize = 194;
inline constexpr std::size_t kFileDate = 204;
inline constexpr std::size_t kDownloads = 207;
}  // namespace entry_field

using FileEntry = std::array<std::uint8_t, kFileEntrySize>;
// The bytes of a FileEntry wherever they lie: a FileEntry, or a record read in place.
using EntryView = std::span<const std::uint8_t, kFileEntrySize>;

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

// The fields of an entry; inline, as the walk takes seven of them for every line it writes.
inline std::int32_t EntryLeft(EntryView e) {
  return GetI32(e, entry_field::kLeft);
}
inline std::int32_t EntryRight(EntryView e) {
  return GetI32(e, entry_field::kRight);
}
// Views into the entry: they hold what it holds while it stays as it is.
inline std::string_view EntryFileName(EntryView e) {
  return GetTextView(e, entry_field::kFileName, entry_field::kFileNameRoom);
}
inline std::string_view EntryDescription(EntryView e) {
  return GetTextView(e, entry_field::kDescription, entry_field::kDescriptionRoom);
}
inline std::int32_t EntrySize(EntryView e) {
  return GetI32(e, entry_field::kSize);
}
inline PackedDate EntryDate(EntryView e) {
  return PackedDate{GetU8(e, entry_field::kFileDate), GetU8(e, entry_field::kFileDate + 1),
                    GetU8(e, entry_field::kFileDate + 2)};
}
inline std::int32_t EntryDownloads(EntryView e) {
  return GetI32(e, entry_field::kDownloads);
}

}  // namespace rostram
