// A file as a row of a table, the same on an area's pages and on the pages of new files. Each
// cell that sorts by more than its text carries its key (bytes, the date as a number), so the
// script sorts without reading the text back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/new_files.h"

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

// The row each new file has on its area's pages, noted while the areas are written (the new
// files are found in the order of their dates, the areas are read in the order of the list).
class NewFileRows {
 public:
  explicit NewFileRows(const std::vector<NewFile>& files);
  // The file at `at` in the scratch file, of the area `area`, is the area's row `row`.
  void Note(std::uint32_t area, std::int64_t at, std::int64_t row);
  std::int64_t RowOf(std::size_t index) const { return rows_[index]; }

 private:
  const std::vector<NewFile>& files_;
  std::vector<std::size_t> order_;  // the new files by area, then by place
  std::vector<std::int64_t> rows_;
  std::size_t next_ = 0;
};

}  // namespace rostram
