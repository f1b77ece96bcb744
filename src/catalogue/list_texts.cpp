/*
 * Writes the catalogue's two texts into an output file, line by line with CR LF ends. Both go from
 * header lines through a section for each area, with a head and one listing line per file, to a
 * total. The full list walks the areas directly; the new files are first grouped by area and then
 * read back. Names, areas and the date style come from the global TheCatalogue, which must be
 * filled before either is called.
 */
#include "catalogue/list_texts.h"

#include <algorithm>
#include <string>

#include "listfile/listing_lines.h"
#include "listfile/report_text.h"

namespace rostram {

namespace {

void WriteLine(OutputFile& out, std::string_view line) {
  WriteOutput(out, line);
  WriteOutput(out, "\r\n");
}

void WriteLines(OutputFile& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteLine(out, line);
}

void WriteFileLine(OutputFile& out, const CatalogueFile& file) {
  // The two extra bytes are for the CR and LF put after the line; the view carries the length, so
  // no terminator is needed.
  char line[kLongestLine + 2];
  char* end = PutPackedListingLine(line, file.Packed, TheCatalogue.DateStyle);
  *end++ = '\r';
  *end++ = '\n';
  WriteOutput(out, std::string_view(line, static_cast<std::size_t>(end - line)));
}

// The window as the header of the list shows its date: month/day/year.
std::string ShownDay(const CalendarDate& d) {
  return std::to_string(d.Month) + "/" + std::to_string(d.Day) + "/" + std::to_string(d.Year);
}

const std::string kStars = std::string(69, '*') + " ";
const std::string kHyphens(69, '-');

}  // namespace

void WriteListText(OutputFile& out) {
  WriteLines(out, HeaderLines(TheCatalogue.Made, TheCatalogue.BbsName));
  for (const CatalogueArea& area : TheCatalogue.Areas) {
    WriteLines(out,
               SectionHeadLines(Field(area.Name, kLabelWidth), area.Description, area.EntryCount));
    ForEachFile(area, [&](const CatalogueFile& file) { WriteFileLine(out, file); });
  }
  WriteLines(out, TotalLines(TheCatalogue.BbsName, TheCatalogue.TotalFiles));
}

void WriteNewFilesText(OutputFile& out, const std::vector<NewFile>& files,
                       const NewFilesWindow& window) {
  WriteLines(out, {"", kStars,
                   "              New files on " + TheCatalogue.BbsName + " from " +
                       ShownDay(window.From) + " to " + ShownDay(window.To),
                   kStars, ""});
  // Sections in the order of the areas, each newest first: the files are newest first already.
  std::vector<NewFile> byArea = files;
  // The sort must be stable: it compares areas only, and the newest-first order within an area
  // survives from the input.
  std::stable_sort(byArea.begin(), byArea.end(),
                   [](const NewFile& x, const NewFile& y) { return x.Area < y.Area; });
  // Each turn takes the files from i up to j, all of one area. Areas 0, 0, 2 give a section of 2
  // files and one of 1; area 1 gets no head.
  for (std::size_t i = 0; i < byArea.size();) {
    std::size_t j = i;
    while (j < byArea.size() && byArea[j].Area == byArea[i].Area) ++j;
    const CatalogueArea& area = TheCatalogue.Areas[byArea[i].Area];
    WriteLines(out, SectionHeadLines(Field(area.Name, kLabelWidth), area.Description,
                                     static_cast<std::int64_t>(j - i)));
    const std::vector<NewFile> section(byArea.begin() + static_cast<std::ptrdiff_t>(i),
                                       byArea.begin() + static_cast<std::ptrdiff_t>(j));
    ForEachNewFile(section, [&](const CatalogueArea&, const CatalogueFile& file) {
      WriteFileLine(out, file);
    });
    i = j;
  }
  WriteLines(out, {"", kHyphens,
                   "           New files on " + TheCatalogue.BbsName + " = " +
                       std::to_string(files.size()),
                   kHyphens});
}

}  // namespace rostram
