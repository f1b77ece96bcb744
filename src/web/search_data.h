// The search across the whole catalogue. A page opened from file:// may not fetch files, so
// the data lies in script files that the search page loads with script elements: the areas in
// search-areas.js and every file's name and description, as text, in chunks search-0001.js,
// search-0002.js, ... of a few thousand files each, written while the areas are read, so that
// no more than one chunk is held at once. Each string in them is written as a script-safe JSON
// literal (markup.h): the data is never code.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

namespace rostram {

inline constexpr std::int64_t kSearchChunkFiles = 5000;

void StartSearchData();
// The file at `row` of the area at `area`.
void AddSearchEntry(std::size_t area, std::int64_t row, const CatalogueFile& file);
// Writes the last chunk, the areas' file and the search page.
void EndSearchData();

}  // namespace rostram
