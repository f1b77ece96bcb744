/*
 * Reads the names of directories to leave out, tests an area against them, and words the reason
 * when a line matches none. BypassLeavesOut and BypassLineMiss both match through BypassLineNames,
 * so the explanation follows the same rule as the exclusion. The caller holds the lines; nothing
 * is kept between calls.
 */
#include "lister/bypass.h"

#include <algorithm>

#include "platform/text_file.h"
#include "text/text.h"

namespace rostram {

namespace {

std::string Upcased(std::string text) {
  UpcaseText(text);
  return text;
}

bool NamesAny(const std::string& line, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return BypassLineNames(line, name); });
}

// Needs a line that is not empty and that trimming changed, since the last answer is given without
// looking for a blank.
std::string BlankWords(const std::string& line) {
  const bool leading = line.front() == ' ';
  const bool trailing = line.back() == ' ';
  if (leading && trailing) return "it begins and ends with blanks";
  return leading ? "it begins with a blank" : "it ends in a blank";
}

}  // namespace

bool BypassLineNames(std::string line, std::string_view name) {
  UpcaseText(line);
  return line == name;
}

DosCode ReadBypassFile(std::vector<std::string>& lines) {
  lines.clear();
  // Closed on every way out, a stop by a signal included.
  struct Reading {
    TextFile File;
    ~Reading() {
      if (IsOpen(File.File)) CloseTextFile(File);
    }
  } bypass;
  DosCode code = OpenTextFile(bypass.File, kBypassName);
  while (code == kDosOk && !TextEof(bypass.File, code)) {
    if (code != kDosOk) break;
    // The entry is added before the read, so a failed read still leaves it in the list.
    code = ReadTextLine(bypass.File, lines.emplace_back());
  }
  return code;
}

DosCode ReadBypassLines(std::vector<std::string>& lines) {
  const DosCode code = ReadBypassFile(lines);
  // Three lines gain seven empty ones; twelve are cut to ten.
  if (code == kDosOk) lines.resize(kBypassLinesRead);
  return code;
}

bool BypassLeavesOut(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return BypassLineNames(line, name); });
}

std::string BypassLineMiss(const std::string& line, const std::vector<std::string>& names) {
  if (line.empty() || NamesAny(line, names)) return {};
  std::string trimmed = line;
  TrimBlanks(trimmed);
  if (trimmed != line && !trimmed.empty() && NamesAny(trimmed, names)) return BlankWords(line);
  const std::string wanted = Upcased(trimmed);
  // A line with text has failed the exact match by now, so equality here means small letters in
  // the stored name: "games" and "Games" both give "GAMES".
  for (const std::string& name : names) {
    if (Upcased(name) == wanted) {
      return "the area " + name + " is stored in small letters, which no line can match";
    }
  }
  return "no area has that name";
}

}  // namespace rostram
