/*
 * Keeps the findings of a check in one list for the whole process, in the order they were told,
 * and works out the verdict from their weights. Nothing is summed up in advance: the exit status
 * and the last line are counted afresh from the list at each call, so they are right only once the
 * last finding is in.
 */
#include "check/findings.h"

#include <algorithm>

namespace rostram {

namespace {

std::vector<Finding> found;

int CountOf(FindingWeight weight) {
  return static_cast<int>(std::count_if(found.begin(), found.end(),
                                        [&](const Finding& f) { return f.Weight == weight; }));
}

bool Any(FindingWeight weight) {
  return CountOf(weight) > 0;
}

// "1 area left out", "2 damaged files".
std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins the reasons for a verdict of 1 in a fixed order, whatever order they were found in. Files
// held by a node are named once and not counted.
std::string ButWhat() {
  std::vector<std::string> parts;
  if (int n = CountOf(FindingWeight::kLeftOut); n > 0) {
    parts.push_back(Counted(n, "area left out", "areas left out"));
  }
  if (int n = CountOf(FindingWeight::kDamage); n > 0) {
    parts.push_back(Counted(n, "damaged file", "damaged files"));
  }
  if (int n = CountOf(FindingWeight::kMend); n > 0) {
    parts.push_back(Counted(n, "thing to mend", "things to mend"));
  }
  if (Any(FindingWeight::kUnsure))
    parts.emplace_back("a file a node held, which was not waited for");
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The last part is joined with "and", those between with commas: "2 areas left out, 1 damaged
    // file and 1 thing to mend".
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

}  // namespace

void StartFindings() {
  found.clear();
}

void Find(std::string_view topic, std::string text, FindingWeight weight) {
  found.push_back({std::string(topic), std::move(text), weight});
}

// This is the live list, not a copy: a later Find may move its elements, so keep no reference to
// one across that call.
const std::vector<Finding>& Findings() {
  return found;
}

int Verdict() {
  if (Any(FindingWeight::kFails)) return kVerdictFails;
  // Plain facts are missing from this list on purpose, as they leave the verdict at 0.
  for (FindingWeight w : {FindingWeight::kLeftOut, FindingWeight::kDamage, FindingWeight::kMend,
                          FindingWeight::kUnsure}) {
    if (Any(w)) return 1;
  }
  return 0;
}

std::string VerdictLine() {
  const int verdict = Verdict();
  std::string text = "verdict: ";
  if (verdict == kVerdictFails) {
    // The search cannot come up empty, since this verdict is given only when such a finding
    // exists. Only the first is told.
    auto first = std::find_if(found.begin(), found.end(),
                              [](const Finding& f) { return f.Weight == FindingWeight::kFails; });
    text += "a run would fail: " + first->Text;
  } else if (verdict == 1) {
    text += "a run would make the list, with " + ButWhat();
  } else {
    text += "a run would make the list with nothing left out";
  }
  return text + " (exit status " + std::to_string(verdict) + ")";
}

}  // namespace rostram
