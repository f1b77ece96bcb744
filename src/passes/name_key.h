// The key by which the passes sort lines into buckets by name.
#pragma once

#include <cstdint>

#include "datafiles/directory_files.h"

namespace rostram {

// The first eight characters of an entry's name as one number that orders as the system orders
// names (a to z as capitals, codes from 128 before those below, a name before a longer one that
// begins with it); names that differ only further on have the same number. The eight bytes
// are taken as one word, and each changed where it must be, all at once.
std::uint64_t NameKey(EntryView e);

}  // namespace rostram
