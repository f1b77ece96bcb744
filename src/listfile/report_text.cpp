/*
 * Composes the report's fixed text as vectors of strings, one element a line and an empty string
 * for a blank one; the caller writes them in order.
 */
#include "listfile/report_text.h"

namespace rostram {

namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const std::string kStarLine = Repeat("*", 69) + " ";
// One byte a column: 0xC4 is the horizontal line of DOS code page 437, not UTF-8.
const std::string kRuleLine = Repeat("\xC4", 69) + " ";
// 35 pairs make 70 characters, as wide as 69 and the closing blank above.
const std::string kColumnRule = Repeat("- ", 35);
const std::string kHyphenLine = Repeat("-", 69);

}  // namespace

// At width 4, "ab" gives "ab  " and "abcdef" gives "abcd".
std::string Field(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// Month and day get no leading zero: 5 March starts "3/5/".
std::vector<std::string> HeaderLines(const DosDate& date, const std::string& bbsName) {
  return {"",
          kStarLine,
          "              Files on " + bbsName + " as of " + std::to_string(date.Month) + "/" +
              std::to_string(date.Day) + "/" + std::to_string(date.Year),
          "            Searchlight  Catalogger By  Quillmoor",
          kStarLine,
          ""};
}

// The label is not padded here, so the count lines up between sections only if the caller padded
// it.
std::vector<std::string> SectionHeadLines(const std::string& label, const std::string& description,
                                          std::int64_t count) {
  return {"",
          kRuleLine,
          "    Directory Name -> " + label + " File Count " + std::to_string(count),
          "    Discription    -> " + description,
          kRuleLine,
          "   File         Size    Date    Dl   Discription",
          kColumnRule};
}

std::vector<std::string> TotalLines(const std::string& bbsName, std::int64_t total) {
  return {"", kHyphenLine, "           Total files on " + bbsName + " = " + std::to_string(total),
          kHyphenLine};
}

}  // namespace rostram
