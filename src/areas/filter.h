// Narrowing a catalogue to the areas named in a text file, in the file's order.
#pragma once

#include <string_view>

#include "areas/catalogue.h"

namespace rostram {

void ApplyFilter(std::string_view filterName, AreaKind kind);

}  // namespace rostram
