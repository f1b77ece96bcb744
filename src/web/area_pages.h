// The pages of one area: its name and description, its counts, and its files in the order of
// the list, at most 1,000 a page, with links between the pages. They are written while the
// area's files are read back, one page held at a time; each file also goes to the search data
// and the chart of uploads.
#pragma once

#include <cstddef>

#include "web/file_rows.h"
#include "web/upload_chart.h"

namespace rostram {

void WriteAreaPages(std::size_t index, UploadChart& chart, NewFileRows& newRows);

}  // namespace rostram
