/*
 * Looks at whether a run could make filelist.txt and its swap file, without making either. The
 * swap file is told first, but only the list file decides the result: false when it cannot be
 * replaced, which is where a run would stop.
 */
#include <string>

#include "check/findings.h"
#include "check/sections.h"
#include "listfile/report_file.h"
#include "vmem/swap_file.h"

namespace rostram {

namespace {

constexpr std::string_view kTopic = "filelist.txt";

// The host path is added only when the look at the target gave one, so the target must be filled
// in before this is called.
std::string Shown(std::string_view name, const PublishTarget& target) {
  std::string text(name);
  if (!target.HostPath.empty()) text += " (" + target.HostPath + ")";
  return text;
}

// The swap file is where the index of the areas lives; the check's own lives in memory.
void CheckSwapFileTarget() {
  PublishTarget target;
  Files().LookAtPublishTarget(kSwapFileName, Naming::kScratch, target);
  if (target.Verdict == kDosOk) {
    Find("swap file", std::string(kSwapFileName) + " can be made in the current directory");
  } else {
    Find("swap file", std::string(kSwapFileName) + " cannot be made in the current directory (" +
                          target.Why + "), where a run keeps the index of the areas");
  }
}

}  // namespace

bool CheckListFile() {
  PublishTarget target;
  Files().LookAtPublishTarget(kReportName, Naming::kReplacesTarget, target);
  const std::string shown = Shown(kReportName, target);
  CheckSwapFileTarget();
  if (target.Verdict != kDosOk) {
    Find(kTopic,
         shown + ": cannot be replaced (" + target.Why + "): a run stops with \"Runtime error " +
             std::to_string(target.Verdict) + " at create filelist.txt.\"",
         FindingWeight::kFails);
    return false;
  }
  if (!target.Exists) {
    Find(kTopic, shown + ": not there yet; a run makes it");
    return true;
  }
  Find(kTopic, shown + ": can be replaced");
  // The link count includes filelist.txt itself, so 3 links are told as 2 other names.
  if (target.Links > 1) Find(kTopic, OtherNamesWords(target.Links - 1), FindingWeight::kMend);
  return true;
}

}  // namespace rostram
