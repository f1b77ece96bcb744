/*
 * Reads bypass.dir and tells for each line that is not empty which area it leaves out, or why it
 * has no effect, going by the area names the caller has gathered.
 */
#include <string>

#include "check/findings.h"
#include "check/sections.h"
#include "lister/bypass.h"
#include "platform/host_mapping.h"

namespace rostram {

namespace {

const std::string kTopic(kBypassName);

std::string LineWords(std::size_t i, const std::string& line) {
  return "line " + std::to_string(i + 1) + " \"" + line + "\"";
}

void CheckLine(std::size_t i, const std::string& line, const std::vector<std::string>& names) {
  // An empty line gives no finding but keeps its place in the count, so later lines are told by
  // their true number.
  if (line.empty()) return;
  // i counts from 0, so i = 10, the eleventh line, is the first one past the limit.
  if (i >= static_cast<std::size_t>(kBypassLinesRead)) {
    Find(kTopic, LineWords(i, line) + " is never read: a run reads only the first ten lines",
         FindingWeight::kMend);
    return;
  }
  for (const std::string& name : names) {
    if (BypassLineNames(line, name)) {
      Find(kTopic, LineWords(i, line) + " leaves out the area " + name);
      return;
    }
  }
  Find(kTopic, LineWords(i, line) + " names no area: " + BypassLineMiss(line, names),
       FindingWeight::kMend);
}

}  // namespace

void CheckBypassFile(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  const DosCode code = ReadBypassFile(lines);
  if (code == kFileNotFound && lines.empty()) {
    Find(kTopic, "not there: every directory is listed");
    return;
  }
  // An error with no lines is told as a failure to open; the read error below is left for when
  // some lines did arrive.
  if (code != kDosOk && lines.empty()) {
    Find(kTopic, "cannot be opened (" + RefusalReason(code, HostMappingOf(kBypassName)) +
                     "): every directory is listed");
    return;
  }
  if (code != kDosOk) {
    Find(kTopic,
         "cannot be read (" + std::string(DosCodeText(code)) +
             "): a run stops with \"Runtime error " + std::to_string(code) +
             " at read bypass.dir.\"",
         FindingWeight::kFails);
    return;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) CheckLine(i, lines[i], names);
}

}  // namespace rostram
