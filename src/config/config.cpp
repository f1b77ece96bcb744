/*
 * Finds, opens and reads CONFIG.SL2, and from its record opens the node and chat files. The state
 * is shared by the whole process: StartConfig clears it, OpenConfig fills the record, and
 * ApplyConfig takes the version, node numbers, locking and timing from it. The order matters,
 * because the paths of the other two files and the number of records they must hold come from that
 * record. Searches for the configuration and node files are noted in ConfigLocations, from which
 * the diagnostics are written.
 */
#include "config/config.h"

#include <algorithm>
#include <optional>

#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/dos_system.h"
#include "platform/stop.h"
#include "recfile/block_io.h"
#include "recfile/locking.h"
#include "system/delay.h"

namespace rostram {

std::array<std::uint8_t, kConfigSize> ConfigRecord{};
std::string HomeDir;
// A flag alone does not prove that its file is open, since CloseConfig leaves it set. Code that
// depends on an open file asks IsOpen as well.
bool ConfigOpen = false, NodesOpen = false, ChatOpen = false;
DosFile ConfigFile, NodesFile, ChatFile;
std::array<std::uint8_t, kNodeRecordSize> NodeRecord{};
std::int16_t ConfigVersion = 0, NodeNumber = 0, NodeCount = 0;
std::vector<ConfigLocation> ConfigLocations;

namespace {

constexpr std::int16_t kOldestVersion = 200;
constexpr std::size_t kHomeDirRoom = 60;
constexpr char kConfigName[] = "CONFIG.SL2";
constexpr char kNodesName[] = "NODES.SL2";
constexpr char kChatName[] = "CHAT.SL2";
constexpr char kHomeVariable[] = "ZIVAV";

// The chat directory as the last read of the record gave it.
std::string KeptChatPath;
// The size of the CONFIG.SL2 found last, for the mismatch line.
std::uint32_t FoundConfigSize = 0;

// The location's Host must be set before this call, because the reason for a refusal is worded
// from it.
void SetLocationCode(ConfigLocation& location, DosCode code) {
  location.Code = code;
  location.Reason = code == kDosOk ? "found" : RefusalReason(code, location.Host);
}

// The reference returned points into ConfigLocations and holds only until the next location is
// noted.
ConfigLocation& NoteLocation(std::string_view file, std::string_view where, DosName name,
                             DosCode code) {
  ConfigLocation& location = ConfigLocations.emplace_back();
  location.File = file;
  location.Where = where;
  location.DosName = name.Text;
  location.Host = HostMappingOf(name);
  SetLocationCode(location, code);
  return location;
}

bool ConfigFileFound(std::string_view where, FoundFile& found) {
  const std::string name = HomeDir + kConfigName;
  DosCode code = Files().FindFirst(name, kFindPlainFiles, found);
  NoteLocation(kConfigName, where, name, code);
  return code == kDosOk;
}

// Without ZIVAV the second search looks in the current directory again; what the sysop needs
// to hear is that nothing named another location.
void NoteZivavMissing(bool set) {
  // With no DOS name the diagnostic leaves the path out: "looked for CONFIG.SL2 in the directory
  // ZIVAV names: ZIVAV is not set".
  ConfigLocations.back().DosName.clear();
  ConfigLocations.back().Reason = set ? "ZIVAV is empty" : "ZIVAV is not set";
}

// The current directory (or a preset HomeDir) first, then the directory ZIVAV names.
bool FindConfigFile(FoundFile& found) {
  AddBackslash(HomeDir);
  if (ConfigFileFound(HomeDir.empty() ? "the current directory" : "the home directory", found)) {
    return true;
  }
  // A preset home directory is the only place searched; ZIVAV is not asked after it.
  if (!HomeDir.empty()) return false;
  const std::optional<std::string> zivav = GetEnvironment(kHomeVariable);
  // The cut to 60 characters comes before the backslash is added, so HomeDir may end up with 61.
  // It keeps this value even when nothing is found there.
  HomeDir = zivav.value_or("").substr(0, kHomeDirRoom);
  AddBackslash(HomeDir);
  const bool foundThere = ConfigFileFound("the directory ZIVAV names", found);
  if (HomeDir.empty()) NoteZivavMissing(zivav.has_value());
  return foundThere;
}

// A configuration file that is still open from an earlier call is closed before it is opened
// again, so no handle is lost.
DosCode OpenShared(DosFile& file, DosName name) {
  if (IsOpen(file)) Files().Close(file);
  file = DosFile{};
  AssignName(file, name);
  return Files().Open(file, OpenMode);
}

bool OpenConfigFile() {
  FoundFile found;
  if (!FindConfigFile(found)) return false;
  // Kept before the size is judged, because the mismatch message prints it.
  FoundConfigSize = found.Size;
  if (found.Size != kConfigSize) VersionMismatch();
  const DosCode code = OpenShared(ConfigFile, HomeDir + kConfigName);
  if (code != kDosOk) {
    // The search noted this place as "found". An open that is refused replaces that note, so the
    // sysop reads the reason for the refusal.
    SetLocationCode(ConfigLocations.back(), code);
    return false;
  }
  ConfigOpen = true;
  return true;
}

void ApplyConfig() {
  ConfigVersion = GetI16(ConfigRecord, config_field::kVersion);
  KeptChatPath = GetText(ConfigRecord, config_field::kChatPath, config_field::kChatPathUsed);
  // Locking is turned on only for two nodes or more.
  SetLockingEnabled(GetI16(ConfigRecord, config_field::kNodes) > 1);
  TimingMode = GetU8(ConfigRecord, config_field::kTiming);
  // Version 199 stops the program and 200 passes. ConfigVersion is already set by then, as the
  // message prints it.
  if (ConfigVersion < kOldestVersion) VersionMismatch();
  NodeNumber = GetI16(ConfigRecord, config_field::kNode);
  NodeCount = GetI16(ConfigRecord, config_field::kNodes);
}

std::int64_t CheckedFileSize(DosFile& file) {
  std::int64_t size = 0;
  CheckIo(Files().SeekEnd(file, size), "get size of", file.Name);
  return size;
}

// Makes the file hold the records 0 to NodeCount; a partial last record is overwritten.
template <std::size_t RecordBytes>
void ExtendToNodeCount(DosFile& file, const std::array<std::uint8_t, RecordBytes>& zeros) {
  // Both the size and the record length decide where writing starts; a file that already holds
  // enough records gets no writes, as the first record to add then lies past the last.
  const NodeRecordsNeeded needed = NodeRecordsFor(CheckedFileSize(file), RecordBytes);
  for (std::int64_t i = needed.FirstAdded; i <= needed.LastAdded; ++i) {
    WriteBlock(file, zeros.data(), static_cast<std::int32_t>(i * RecordBytes),
               static_cast<std::uint16_t>(RecordBytes));
  }
}

// The data directory first, then the home directory.
DosCode OpenNodesAt(std::string_view where, DosName name) {
  DosCode code = OpenShared(NodesFile, name);
  NoteLocation(kNodesName, where, NameOf(NodesFile), code);
  return code;
}

bool OpenNodesFile() {
  if (!FindNodesFile()) return false;
  // The zeroed record serves first as the filler for missing records and then as the buffer for
  // this node's own, so it must be cleared before the file is extended and read into only
  // afterwards.
  NodeRecord.fill(0);
  ExtendToNodeCount(NodesFile, NodeRecord);
  ReadBlock(NodesFile, NodeRecord.data(), static_cast<std::int32_t>(NodeRecordOffset()),
            static_cast<std::uint16_t>(NodeRecord.size()));
  return true;
}

bool OpenChatFile() {
  // ChatPath is read from the configuration as DataPath is.
  const std::string text =
      KeptChatPath.empty() ? DataFileName(kChatName) : JoinDataName({KeptChatPath, kChatName});
  const DosName name(text, NameOrigin::kData);
  if (OpenShared(ChatFile, name) != kDosOk) {
    // The failed open may have left its marks in the file variable, so Create is given a fresh one
    // that carries only the name.
    ChatFile = DosFile{};
    AssignName(ChatFile, name);
    if (Files().Create(ChatFile) != kDosOk) return false;
  }
  static const std::array<std::uint8_t, kChatRecordSize> kZeroChatRecord{};
  ExtendToNodeCount(ChatFile, kZeroChatRecord);
  ChatOpen = true;
  return true;
}

void CloseQuietly(bool opened, DosFile& file) {
  if (!opened || !IsOpen(file)) return;
  Files().Close(file);
}

// CONFIG.SL2 is read and written whole through checked I/O; without an open file that is
// run-time error 103, as for any file that is not open.
void CheckConfigOpen(const char* operation) {
  if (!ConfigOpen || !IsOpen(ConfigFile)) {
    RunTimeError(kFileNotOpen, IoLocation(operation, HomeDir + kConfigName));
  }
}

}  // namespace

bool FindNodesFile() {
  // The home directory is tried only after the data directory has failed. Nothing is written here:
  // adding missing records is left to OpenNodesFile.
  if (OpenNodesAt("the data directory", {DataFileName(kNodesName), NameOrigin::kData}) != kDosOk &&
      OpenNodesAt(HomeDir.empty() ? "the current directory" : "the home directory",
                  HomeDir + kNodesName) != kDosOk) {
    return false;
  }
  NodesOpen = true;
  return true;
}

// Records run from 0 to NodeCount, one more than the count. With records of 100 bytes, a size of
// 250 and 4 nodes, 2 whole records are held, records 2 to 4 are written and the size becomes 500;
// the 50 odd bytes are overwritten as part of record 2. A file of 600 bytes stays as it is.
NodeRecordsNeeded NodeRecordsFor(std::int64_t size, std::size_t recordBytes) {
  NodeRecordsNeeded needed;
  const auto bytes = static_cast<std::int64_t>(recordBytes);
  needed.Held = size / bytes;
  needed.FirstAdded = needed.Held;
  needed.LastAdded = NodeCount;
  needed.SizeAfter =
      needed.FirstAdded <= needed.LastAdded ? std::max(size, (needed.LastAdded + 1) * bytes) : size;
  return needed;
}

std::int64_t NodeRecordOffset() {
  return std::int64_t{NodeNumber} * std::int64_t{kNodeRecordSize};
}

// Measured against the size after extending, so a record that is still to be added counts as
// readable. A negative node number gives a negative offset and is refused.
bool NodeRecordReadable(const NodeRecordsNeeded& needed) {
  const std::int64_t at = NodeRecordOffset();
  return at >= 0 && at + static_cast<std::int64_t>(kNodeRecordSize) <= needed.SizeAfter;
}

void StartConfig() {
  // Files an earlier run in this process left open are closed, not forgotten: a forgotten
  // handle stays open for the life of the process.
  CloseConfig();
  // The flags are cleared only after CloseConfig, which closes nothing whose flag is not set.
  ConfigOpen = NodesOpen = ChatOpen = false;
  OpenMode = kOpenSharedRW;
  HomeDir.clear();
  ConfigRecord.fill(0);
  ConfigFile = NodesFile = ChatFile = DosFile{};
  NodeRecord.fill(0);
  ConfigVersion = NodeNumber = NodeCount = 0;
  KeptChatPath.clear();
  FoundConfigSize = 0;
  ConfigLocations.clear();
}

// Each step runs only if those before it succeeded, and a failure closes whatever was opened on
// the way. Without kOpenConfigFile the record is read again from the file already open; if none is
// open, ReadConfig ends in run-time error 103.
bool OpenConfig(std::uint8_t flags) {
  ConfigLocations.clear();
  bool ok = true;
  if ((flags & kOpenConfigFile) != 0) ok = OpenConfigFile();
  if (ok) {
    ReadConfig();
    ApplyConfig();
  }
  if (ok && (flags & kOpenNodesFile) != 0) ok = OpenNodesFile();
  if (ok && (flags & kOpenChatFile) != 0) ok = OpenChatFile();
  if (!ok) CloseConfig();
  return ok;
}

void ReadConfig() {
  CheckConfigOpen("read");
  CheckIo(Files().Seek(ConfigFile, 0), "read", ConfigFile.Name);
  std::size_t got = 0;
  DosCode code = Files().Read(ConfigFile, ConfigRecord.data(), ConfigRecord.size(), got);
  // Read can succeed with fewer bytes than asked for; that is made an error here, so a partly
  // filled record is not taken for a whole one.
  if (code == kDosOk && got < ConfigRecord.size()) code = kShortRead;
  CheckIo(code, "read", ConfigFile.Name);
}

// Writes ConfigRecord as it stands. NodeNumber, NodeCount and ConfigVersion are copies taken from
// it, so changing them does not change what is written.
void WriteConfig() {
  CheckConfigOpen("write");
  CheckIo(Files().Seek(ConfigFile, 0), "write", ConfigFile.Name);
  std::size_t put = 0;
  DosCode code = Files().Write(ConfigFile, ConfigRecord.data(), ConfigRecord.size(), put);
  if (code == kDosOk && put < ConfigRecord.size()) code = kShortWrite;
  CheckIo(code, "write", ConfigFile.Name);
}

void CloseConfig() {
  CloseQuietly(ConfigOpen, ConfigFile);
  CloseQuietly(NodesOpen, NodesFile);
  CloseQuietly(ChatOpen, ChatFile);
}

// "C:\BBS" becomes "C:\BBS\", while "C:" stays as it is, since a backslash would turn the drive's
// current directory into its root. An empty path stays empty for the same reason and goes on
// meaning the current directory.
void AddBackslash(std::string& path) {
  if (path.empty()) return;
  char last = path.back();
  if (last != ':' && last != '\\') path += '\\';
}

std::string ConfigLocationText(const ConfigLocation& location) {
  std::string text = "looked for " + location.File + " in " + location.Where;
  if (!location.DosName.empty()) text += ", " + NameWithHostPath(location.DosName, location.Host);
  return text + ": " + location.Reason;
}

void TellConfigLocations() {
  for (const ConfigLocation& location : ConfigLocations)
    WriteDiagnostic(ConfigLocationText(location));
}

// A file of the wrong size is never read, so its version is not known.
std::string VersionMismatchText() {
  const std::string name = HomeDir + kConfigName;
  std::string text = NameWithHostPath(name, HostMappingOf(name)) + ": found " +
                     std::to_string(FoundConfigSize) + " bytes";
  // The version is told only when the size was right, because only then was the record read.
  text += FoundConfigSize == kConfigSize ? " and version " + std::to_string(ConfigVersion)
                                         : " (its version is not read)";
  return text + "; expected " + std::to_string(kConfigSize) + " bytes and version " +
         std::to_string(kOldestVersion) + " or later";
}

// The message is written before the files are closed, and the program then stops with status 1, so
// callers need no path for going on after it.
void VersionMismatch() {
  ConsoleBeginErrorLine();
  ConsoleWriteLine("Version mismatch -- Please run CONFIG program");
  WriteDiagnostic(VersionMismatchText());
  CloseConfig();
  StopProgram(1);
}

std::string ConfigBbsName() {
  return GetText(ConfigRecord, config_field::kBbsName, config_field::kBbsNameRoom);
}

// Taken from the record at each call, so it follows the last ReadConfig, whereas the chat path
// changes only with ApplyConfig.
std::string ConfigDataPath() {
  return GetText(ConfigRecord, config_field::kDataPath, config_field::kDataPathRoom);
}

std::string DataFileName(std::string_view file) {
  return JoinDataName({ConfigDataPath(), file});
}

std::uint8_t ConfigDateStyle() {
  return GetU8(ConfigRecord, config_field::kDateStyle);
}

}  // namespace rostram
