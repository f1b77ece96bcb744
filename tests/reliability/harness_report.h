// The parts of filelist.txt that whole-program checks look at: its directory sections and
// their file lines. Plain standard C++, so the fuzz target shares it.
#pragma once

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace rostram::reliability {

// --- The report ------------------------------------------------------------------------------

struct Section {
  std::string Name;
  long Count = 0;
  std::vector<std::string> Lines;  // the file lines
};

// The lines of a text, each without its end: CR LF in the report, LF on standard error.
inline std::vector<std::string> SplitLines(const std::string& text,
                                           const std::string& lineEnd = "\r\n") {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(lineEnd, at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + lineEnd.size();
  }
  return lines;
}

inline std::vector<Section> ParseSections(const std::string& report) {
  static const std::string kHead = "    Directory Name -> ";
  std::vector<Section> sections;
  std::vector<std::string> lines = SplitLines(report);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(kHead, 0) != 0) continue;
    Section s;
    s.Name = lines[i].substr(kHead.size(), 12);
    s.Name.erase(s.Name.find_last_not_of(' ') + 1);
    s.Count = std::atol(lines[i].substr(kHead.size() + 12 + 12).c_str());
    // Past the description, the rule, the titles and the column rule.
    for (std::size_t j = i + 5; j < lines.size() && !lines[j].empty(); ++j)
      s.Lines.push_back(lines[j]);
    sections.push_back(s);
  }
  return sections;
}

// A whole listing line: name, kilobytes, rest, date, downloads and description.
inline bool IsListingLine(const std::string& line) {
  static const std::regex kLine(
      R"(^[^\r\n]{12} +-?[0-9]+\.-?[0-7]k  [^\r\n]{8}   -?[0-9]+   [^\r\n]*$)");
  return std::regex_match(line, kLine);
}

inline std::string LineName(const std::string& line) {
  std::string n = line.substr(0, 12);
  n.erase(n.find_last_not_of(' ') + 1);
  return n;
}

// A report is whole when it begins with its header and ends with its totals. Names from the
// BBS data may hold line ends of their own, so the check looks at the ends of the text, not
// at its lines.
inline bool IsWholeReport(const std::string& report) {
  static const std::string kStars = std::string(69, '*') + " \r\n";
  static const std::string kEnd = "\r\n" + std::string(69, '-') + "\r\n";
  static const std::string kTotals =
      "\r\n" + std::string(69, '-') + "\r\n           Total files on ";
  return report.rfind("\r\n" + kStars, 0) == 0 && report.size() >= kEnd.size() &&
         report.compare(report.size() - kEnd.size(), kEnd.size(), kEnd) == 0 &&
         report.rfind(kTotals) != std::string::npos;
}

// The report with the date of its header taken out: two runs of the built program are a few
// seconds apart and may fall on two days.
inline std::string Undated(const std::string& report) {
  static const std::regex kDate(" as of [0-9]+/[0-9]+/[0-9]+\r\n");
  return std::regex_replace(report, kDate, " as of DATE\r\n",
                            std::regex_constants::format_first_only);
}

}  // namespace rostram::reliability
