// The style sheet and the script every page shares, written into the catalogue as local files:
// the pages need nothing from outside. The script only adds to pages that are complete without
// it (sorting and a filter on the tables, the search); it puts text into the page only as text
// (textContent), never as markup.
#pragma once

#include <string_view>

namespace rostram {

std::string_view StyleSheetText();
std::string_view ScriptText();

}  // namespace rostram
