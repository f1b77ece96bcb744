// The search across the whole catalogue. A page opened from file:// may not fetch files, so
// the data lies in script files that the search page loads with script elements: the areas in
// search-areas.js and every file's name and description, as text, in chunks search-0001.js,
// search-0002.js, ... of a few thousand files each, written while the areas are read one after
// another, so that no more than one chunk is held at once. Each string in them is written as a
// script-safe JSON literal (markup.h): the data is never code.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"
#include "web/upload_chart.h"

namespace rostram {

inline constexpr std::int64_t kSearchChunkFiles = 5000;

// Forgets the chunk of an earlier run.
void StartSearchData();
// Writes the chunks of every file, the areas' file and the search page; the files are counted
// into `chart` on the way, as this is the one pass that reads them all.
void WriteSearchData(UploadChart& chart);

}  // namespace rostram
