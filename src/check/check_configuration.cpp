/*
 * Opens the configuration and then the nodes file with the run's own code, and turns the outcome
 * into findings. The nodes file is looked for only once the configuration is accepted. Each search
 * adds to the shared ConfigLocations, whose new entries are told before the outcome itself. A
 * false result tells the caller that a run would stop here.
 */
#include <string>

#include "check/findings.h"
#include "check/sections.h"
#include "config/config.h"
#include "platform/host_mapping.h"
#include "recfile/block_io.h"
#include "recfile/locking.h"

namespace rostram {

namespace {

constexpr std::string_view kTopic = "configuration";
constexpr std::string_view kNodesTopic = "nodes";

void FindLocations(std::string_view topic, std::size_t from) {
  for (std::size_t i = from; i < ConfigLocations.size(); ++i) {
    Find(topic, ConfigLocationText(ConfigLocations[i]));
  }
}

std::int64_t SizeOf(DosFile& file) {
  std::int64_t size = 0;
  Files().SeekEnd(file, size);
  return size;
}

std::string Shown(const DosFile& file) {
  return NameWithHostPath(file.Name, HostMappingOf(NameOf(file)));
}

void FindSettings() {
  Find(kTopic, Shown(ConfigFile) + ": " + std::to_string(SizeOf(ConfigFile)) + " bytes, version " +
                   std::to_string(ConfigVersion) + ": accepted");
  std::string settings = "BBS name \"" + ConfigBbsName() + "\", " + std::to_string(NodeCount) +
                         " node" + (NodeCount == 1 ? "" : "s") + ", this is node " +
                         std::to_string(NodeNumber) + ", data path \"" + ConfigDataPath() + "\"";
  if (LockingEnabled) settings += "; region locks are taken, as more than one node runs";
  Find(kTopic, settings);
}

std::string RecordsWords(std::int64_t first, std::int64_t last) {
  return first == last ? "record " + std::to_string(first)
                       : "records " + std::to_string(first) + " to " + std::to_string(last);
}

bool CheckNodeRecords() {
  const std::int64_t size = SizeOf(NodesFile);
  const NodeRecordsNeeded needed = NodeRecordsFor(size, kNodeRecordSize);
  std::string text = Shown(NodesFile) + ": " + std::to_string(needed.Held) +
                     (needed.Held == 1 ? " record" : " records");
  // A first number above the last means that nothing is added.
  if (needed.FirstAdded <= needed.LastAdded) {
    text += "; a run adds " + RecordsWords(needed.FirstAdded, needed.LastAdded) + ", zeros";
  }
  Find(kNodesTopic, text);
  const std::string record = "this node's record " + std::to_string(NodeNumber);
  // Asked of the file as a run would leave it, with the added records counted in, so a record that
  // is not there yet can still be readable.
  if (!NodeRecordReadable(needed)) {
    Find(kNodesTopic,
         record + " lies beyond the file: a run stops with \"READ Error 100 on file " +
             NodesFile.Name + "\"",
         FindingWeight::kFails);
    return false;
  }
  // Records count from 0: with 3 held, node 2 is there and node 3 is one that a run adds.
  Find(kNodesTopic, record + (NodeNumber < needed.Held ? " is there" : " is added by a run"));
  return true;
}

bool CheckNodeFile() {
  // The count before the search, so that only the entries it adds are told under this topic and
  // not those of the configuration again.
  const std::size_t from = ConfigLocations.size();
  const bool found = FindNodesFile();
  FindLocations(kNodesTopic, from);
  if (!found) {
    Find(kNodesTopic, "no NODES.SL2 to be opened: a run stops with \"Could not open CONFIG File!\"",
         FindingWeight::kFails);
    return false;
  }
  return CheckNodeRecords();
}

}  // namespace

bool CheckConfiguration() {
  bool opened = false;
  try {
    opened = OpenConfig(kOpenConfigFile);
  } catch (const ProgramStop& stop) {
    // A stop skips the same call after the try block, so the locations are told here as well.
    FindLocations(kTopic, 0);
    if (stop.RuntimeError) {
      FindStop(kTopic, stop);
    } else {
      Find(kTopic,
           VersionMismatchText() +
               ": a run stops with \"Version mismatch -- Please run CONFIG program\"",
           FindingWeight::kFails);
    }
    return false;
  }
  FindLocations(kTopic, 0);
  if (!opened) {
    Find(kTopic, "no CONFIG.SL2 to be opened: a run stops with \"Could not open CONFIG File!\"",
         FindingWeight::kFails);
    return false;
  }
  FindSettings();
  return CheckNodeFile();
}

}  // namespace rostram
