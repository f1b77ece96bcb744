// Narrowing a catalogue to the areas named in a text file, in the file's order.
#pragma once

#include <string_view>

#include "areas/area_lists.h"

namespace rostram {

void ApplyFilter(std::string_view filterName, AreaKind kind);

}  // namespace rostram
