// A file as a row of a table, the same on an area's pages and on the pages of new files. The
// rows are most of a catalogue's bytes, so the cells carry no class (the style sheet tells the
// columns apart by their place) and a key only where the text cannot give it: sizes, downloads
// and ISO dates sort by the digits of their text, a date that is no calendar date by its key.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

namespace rostram {

// The date as the pages show it: YYYY-MM-DD, or as the list shows it where the bytes make no
// calendar date.
std::string ShownDate(const PackedDate& date);
// Its key for sorting: YYYYMMDD, or -1 where it is no calendar date (such dates sort first).
std::int64_t DateSortKey(const PackedDate& date);

// The table's head; `withArea` adds a first column for the file's area.
void AppendFileTableHead(std::string& out, bool withArea);
void AppendFileTableFoot(std::string& out);
// One row; `areaCell` is the markup of the area's cell, or empty where there is none.
void AppendFileRow(std::string& out, const CatalogueFile& file, std::int64_t row,
                   const std::string& areaCell);

}  // namespace rostram
