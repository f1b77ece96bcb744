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
#include <string>
#include <string_view>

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

struct DirectoryFiles {
  RecordFile TreeFile;
  RecordFile DescFile;
  std::array<std::uint8_t, kDirHeaderSize> DirHeader{};
};

extern DirectoryFiles CurrentDirectory;
extern std::array<RecordFile, 2> SlotGroupA;
extern std::array<RecordFile, 3> SlotGroupB;

void StartSlotGroupA();
void StartSlotGroupB();
void StartDirectoryFiles();
bool OpenDirectory(std::string_view name, DirectoryFiles& dir);
void CloseDirectory(DirectoryFiles& dir);
void ReadFileEntry(std::int32_t n, FileEntry& destination);
std::int32_t DirectoryRoot();

std::int32_t EntryLeft(const FileEntry& e);
std::int32_t EntryRight(const FileEntry& e);
// Views into the entry: they hold what it holds while it stays as it is.
std::string_view EntryFileName(const FileEntry& e);
std::string_view EntryDescription(const FileEntry& e);
std::int32_t EntrySize(const FileEntry& e);
PackedDate EntryDate(const FileEntry& e);
std::int32_t EntryDownloads(const FileEntry& e);

}  // namespace rostram
