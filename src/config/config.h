// The BBS configuration: CONFIG.SL2, the node file NODES.SL2 and the chat file CHAT.SL2, as
// OpenConfig finds and reads them (their layouts: config_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_layout.h"
#include "platform/files.h"
#include "platform/host_mapping.h"

namespace rostram {

// OpenConfig flag bits.
inline constexpr std::uint8_t kOpenConfigFile = 1;
inline constexpr std::uint8_t kOpenNodesFile = 2;
inline constexpr std::uint8_t kOpenChatFile = 4;

extern std::array<std::uint8_t, kConfigSize> ConfigRecord;
extern std::string HomeDir;
extern bool ConfigOpen, NodesOpen, ChatOpen;
extern DosFile ConfigFile, NodesFile, ChatFile;
extern std::array<std::uint8_t, kNodeRecordSize> NodeRecord;
extern std::int16_t ConfigVersion, NodeNumber, NodeCount;

// One location where OpenConfig looked for one of its files: which file, where, the DOS name
// tried and where that leads on the host, and what the search or the open answered there. The
// run's standard error and a setup check tell the same facts from these.
struct ConfigLocation {
  std::string File;     // "CONFIG.SL2" or "NODES.SL2"
  std::string Where;    // "the current directory", "the directory ZIVAV names", ...
  std::string DosName;  // the name tried
  HostMapping Host;
  DosCode Code = kDosOk;  // 0: found (CONFIG.SL2) or opened (NODES.SL2) there
  std::string Reason;     // the code in words, "found" for a location that served
};

// The locations the last OpenConfig tried, in the order tried.
extern std::vector<ConfigLocation> ConfigLocations;

void StartConfig();
bool OpenConfig(std::uint8_t flags);
// OpenConfig's first step with flag 2: NODES.SL2 opened, in the data directory or else beside
// CONFIG.SL2, each location noted in ConfigLocations. It is then extended and this node's record
// read.
bool FindNodesFile();

// What a per-node file of `size` bytes (records of `recordBytes`) is given so that it holds the
// records 0 to NodeCount: the records from FirstAdded to LastAdded are written as zeros, the
// first of them over a partial last record; none when FirstAdded > LastAdded.
struct NodeRecordsNeeded {
  std::int64_t Held = 0;  // whole records in the file
  std::int64_t FirstAdded = 0;
  std::int64_t LastAdded = -1;
  std::int64_t SizeAfter = 0;  // the file's size once they are added
};
NodeRecordsNeeded NodeRecordsFor(std::int64_t size, std::size_t recordBytes);
// Where this node's record of NODES.SL2 lies, which OpenConfig reads.
std::int64_t NodeRecordOffset();
// Whether this node's record lies inside NODES.SL2 once the records needed are added; else
// its read falls short and the run stops.
bool NodeRecordReadable(const NodeRecordsNeeded& needed);
// One line for a location: "looked for CONFIG.SL2 in the current directory, CONFIG.SL2
// (/srv/bbs/CONFIG.SL2): file not found".
std::string ConfigLocationText(const ConfigLocation& location);
// Each location the last OpenConfig tried, one line each on standard error.
void TellConfigLocations();
// What a version mismatch found and what is expected: "C:\SLBBS\CONFIG.SL2 (...): found 6858
// bytes and version 199; expected 6858 bytes and version 200 or later".
std::string VersionMismatchText();
void ReadConfig();
void WriteConfig();
void CloseConfig();
void AddBackslash(std::string& path);
[[noreturn]] void VersionMismatch();

// Fields of the ConfigRecord as the other subsystems read them.
std::string ConfigBbsName();
std::string ConfigDataPath();
// The DOS name of a file in the data directory (DataPath + file). DataPath is read from the
// configuration, so the name is one of the BBS's data (NameOrigin::kData).
std::string DataFileName(std::string_view file);
std::uint8_t ConfigDateStyle();

}  // namespace rostram
