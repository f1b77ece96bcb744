#include <string>

#include "areas/area_lists.h"
#include "areas/lookup.h"
#include "check/findings.h"
#include "check/sections.h"
#include "datafiles/directory_files.h"
#include "lister/bypass.h"
#include "lister/report.h"
#include "listfile/report_file.h"
#include "platform/host_mapping.h"

namespace rostram {

namespace {

std::string Shown(const std::string& dosName) {
  return NameWithHostPath(dosName, HostMappingOf({dosName, NameOrigin::kData}));
}

// The first of bypass.dir's first ten lines that leaves the area out, in words; empty when it
// is listed.
std::string BypassWords(const std::vector<std::string>& lines, const std::string& name) {
  if (!BypassLeavesOut(lines, name)) return {};
  // BypassLeavesOut has already decided; this loop only finds the line to name, counted from 1 for
  // the reader.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (BypassLineNames(lines[i], name)) {
      return "left out by line " + std::to_string(i + 1) + " of bypass.dir";
    }
  }
  return {};
}

std::string FileCountWords(std::int32_t files) {
  return std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string DescriptionThere() {
  return LastDescriptionOpen == kDosOk ? "; its description file is there" : "";
}

// What became of the description file, which a run makes when it is missing; the area is
// listed whatever it is.
void CheckDescriptionFile(const std::string& topic) {
  const std::string& name = CurrentDirectory.DescFile.File.Name;
  if (LastDescriptionOpen == kDosOk) return;
  if (LastDescriptionOpen != kFileNotFound) {
    Find(topic,
         "its description file " + Shown(name) + " cannot be opened (" +
             RefusalReason(LastDescriptionOpen, HostMappingOf({name, NameOrigin::kData})) +
             "): a run goes on without it",
         FindingWeight::kMend);
    return;
  }
  if (CurrentDirectory.ReadOnly) {
    Find(topic, "its description file " + Shown(name) +
                    " is missing, and a run leaves it so: its tree file may only be read");
    return;
  }
  PublishTarget target;
  Files().LookAtPublishTarget({name, NameOrigin::kData}, Naming::kFreshName, target);
  if (target.Verdict == kDosOk) {
    Find(topic, "its description file " + Shown(name) + " is missing: a run makes it");
  } else {
    Find(topic,
         "its description file " + Shown(name) + " is missing, and a run cannot make it (" +
             target.Why + ")",
         FindingWeight::kMend);
  }
}

// A node held the area's files: the check says so and goes on with the next area, as a run
// goes on once the node lets them go. Any other stop ends the run, and the check with it.
bool GoesOnPastANode(const std::string& topic, const ProgramStop& stop) {
  if (!HeldByANode(stop)) return false;
  FindHeld(topic, "goes on with the next area");
  CloseDirectory(CurrentDirectory);
  return true;
}

// The area's tree as the run lists it, with the run's own count and walk, into a list that is
// kept nowhere: what stops the run here stops the check, and the damage it meets is the run's.
void ListAsARun(const std::string& topic, const std::string& where, const std::string& bypassed) {
  const ChangeMark before = TreeChangeMarkAtOpen();
  DirFileCount = TreeCount(CurrentDirectory.TreeFile);
  const std::string counted = FileCountWords(DirFileCount);
  if (!bypassed.empty()) {
    Find(topic, where + ": " + bypassed + " (" + counted + ")" + DescriptionThere());
    return;
  }
  ListCountedTree(before);
  Find(topic, where + ": listed, " + counted + DescriptionThere());
  FindDamagedFile(topic, CurrentDirectory.TreeFile.File.Name);
}

void CheckArea(const AreaRecord& rec, const std::vector<std::string>& bypass,
               std::vector<std::string>& names) {
  const std::string name = AreaName(rec);
  const std::string topic = "area " + name;
  const std::string where = Shown(AreaPath(rec));
  names.push_back(name);
  try {
    if (!OpenDirectory(name, CurrentDirectory)) {
      Find(topic, where + ": left out: " + DirectoryFailureWords(LastDirectoryFailure),
           FindingWeight::kLeftOut);
      return;
    }
    ListAsARun(topic, where, BypassWords(bypass, name));
  } catch (const ProgramStop& stop) {
    if (GoesOnPastANode(topic, stop)) return;
    throw;
  }
  CheckDescriptionFile(topic);
  CloseDirectory(CurrentDirectory);
}

// The list a run writes, made as the run makes it, and dropped however the check ends.
struct ListKeptNowhere {
  ListKeptNowhere() { CreateReportFile(); }
  ~ListKeptNowhere() { DropReportFile(); }
};

}  // namespace

bool CheckAreas(std::vector<std::string>& names) {
  std::vector<std::string> bypass;
  ReadBypassLines(bypass);
  std::string topic(kReportName);
  try {
    ListKeptNowhere list;
    for (std::int32_t i = 1; i <= FileDirCount; ++i) {
      topic = "areas";
      const AreaRecord* rec = AreaByOrdinal(i, kFileDirs);
      if (rec == nullptr) continue;
      topic = "area " + AreaName(*rec);
      CheckArea(*rec, bypass, names);
    }
  } catch (const ProgramStop& stop) {
    FindStop(topic, stop);
    return false;
  }
  return true;
}

}  // namespace rostram
