#include <string>

#include "check/findings.h"
#include "check/sections.h"
#include "listfile/report_file.h"
#include "vmem/swap_file.h"

namespace rostram {

namespace {

constexpr std::string_view kTopic = "filelist.txt";

std::string Shown(std::string_view name, const PublishPlace& place) {
  std::string text(name);
  if (!place.HostPath.empty()) text += " (" + place.HostPath + ")";
  return text;
}

// The swap file is where the index of the areas lives; the check's own lives in memory.
void CheckSwapPlace() {
  PublishPlace place;
  Files().LookAtPublishPlace(kSwapFileName, Naming::kScratch, place);
  if (place.Verdict == kDosOk) {
    Find("swap file", std::string(kSwapFileName) + " can be made in the current directory");
  } else {
    Find("swap file", std::string(kSwapFileName) + " cannot be made in the current directory (" +
                          place.Why + "), where a run keeps the index of the areas");
  }
}

}  // namespace

bool CheckListFile() {
  PublishPlace place;
  Files().LookAtPublishPlace(kReportName, Naming::kReplacesTarget, place);
  const std::string shown = Shown(kReportName, place);
  CheckSwapPlace();
  if (place.Verdict != kDosOk) {
    Find(kTopic,
         shown + ": cannot be replaced (" + place.Why + "): a run stops with \"Runtime error " +
             std::to_string(place.Verdict) + " at create filelist.txt.\"",
         FindingWeight::kFails);
    return false;
  }
  if (!place.Exists) {
    Find(kTopic, shown + ": not there yet; a run makes it");
    return true;
  }
  Find(kTopic, shown + ": can be replaced");
  if (place.Links > 1) Find(kTopic, OtherNamesWords(place.Links - 1), FindingWeight::kMend);
  return true;
}

}  // namespace rostram
