#include <string>

#include "areas/area_lists.h"
#include "areas/lookup.h"
#include "check/findings.h"
#include "check/sections.h"
#include "datafiles/directory_files.h"
#include "lister/bypass.h"
#include "platform/host_place.h"

namespace rostram {

namespace {

std::string Shown(const std::string& dosName) {
  return PlaceText(dosName, PlaceOf({dosName, NameOrigin::kData}));
}

// The first of bypass.dir's first ten lines that leaves the area out, in words; empty when it
// is listed.
std::string BypassWords(const std::vector<std::string>& lines, const std::string& name) {
  if (!BypassLeavesOut(lines, name)) return {};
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

// What became of the description file, which a run makes when it is missing; the area is
// listed whatever it is.
void CheckDescriptionFile(const std::string& topic) {
  const std::string& name = CurrentDirectory.DescFile.File.Name;
  if (LastDescriptionOpen == kDosOk) return;
  if (LastDescriptionOpen != kFileNotFound) {
    Find(topic,
         "its description file " + Shown(name) + " cannot be opened (" +
             RefusalReason(LastDescriptionOpen, PlaceOf({name, NameOrigin::kData})) +
             "): a run goes on without it",
         FindingWeight::kMend);
    return;
  }
  if (CurrentDirectory.ReadOnly) {
    Find(topic, "its description file " + Shown(name) +
                    " is missing, and a run leaves it so: its tree file may only be read");
    return;
  }
  PublishPlace place;
  Files().LookAtPublishPlace({name, NameOrigin::kData}, Naming::kFreshName, place);
  if (place.Verdict == kDosOk) {
    Find(topic, "its description file " + Shown(name) + " is missing: a run makes it");
  } else {
    Find(topic,
         "its description file " + Shown(name) + " is missing, and a run cannot make it (" +
             place.Why + ")",
         FindingWeight::kMend);
  }
}

void CheckArea(std::int32_t ordinal, const std::vector<std::string>& bypass,
               std::vector<std::string>& names) {
  const AreaRecord* rec = AreaByOrdinal(ordinal, kFileDirs);
  if (rec == nullptr) return;
  const std::string name = AreaName(*rec);
  const std::string topic = "area " + name;
  const std::string where = Shown(AreaPath(*rec));
  names.push_back(name);
  if (!OpenDirectory(name, CurrentDirectory)) {
    Find(topic, where + ": left out: " + DirectoryFailureWords(LastDirectoryFailure),
         FindingWeight::kLeftOut);
    return;
  }
  const std::string files = FileCountWords(TreeCount(CurrentDirectory.TreeFile));
  const std::string bypassed = BypassWords(bypass, name);
  std::string text =
      where + ": " + (bypassed.empty() ? "listed, " + files : bypassed + " (" + files + ")");
  if (LastDescriptionOpen == kDosOk) text += "; its description file is there";
  Find(topic, text);
  CheckDescriptionFile(topic);
  CloseDirectory(CurrentDirectory);
}

}  // namespace

bool CheckAreas(std::vector<std::string>& names) {
  std::vector<std::string> bypass;
  ReadBypassLines(bypass);
  try {
    for (std::int32_t i = 1; i <= FileDirCount; ++i) CheckArea(i, bypass, names);
  } catch (const ProgramStop& stop) {
    FindStop(names.empty() ? "areas" : "area " + names.back(), stop);
    return false;
  }
  return true;
}

}  // namespace rostram
