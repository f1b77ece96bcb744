// The pages of one area: its name and description, its counts, and its files in the order of
// the list, at most 1,000 files a page, with links between the pages. They are written while the
// area's files are read back, one page held at a time. The pages of one area need nothing of
// another's, so areas may be written at the same time on several threads.
#pragma once

#include <cstddef>

namespace rostram {

void WriteAreaPages(std::size_t index);

}  // namespace rostram
