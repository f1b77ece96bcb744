// The line of one entry in the list, as it is written and as it is kept packed on its way there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datafiles/directory_files.h"
#include "text/text.h"

namespace rostram {

// A file name, and a directory name where the report shows one, fill a column this wide.
inline constexpr std::size_t kLabelWidth = 12;
// Room for the digits of any 32-bit number and its sign.
inline constexpr std::size_t kNumberRoom = 11;
// The longest line: the name's column and its blank, the kilobytes, the point and the rest
// (each with a sign), "k  ", the date, the gap, the downloads, the gap, the description.
inline constexpr std::size_t kLongestLine = kLabelWidth + 1 + kNumberRoom + 1 + 2 + 3 +
                                            kDateTextRoom + 3 + kNumberRoom + 3 +
                                            entry_field::kDescriptionRoom;

// What a listed entry becomes where the listing puts it: its line of the list, or, for a program
// that publishes the catalogue in other forms, its fields packed as PackListingFields puts them,
// which keep every byte of the entry that the line shows. Records so written are parted by the
// report's line ends, which the packed fields' own lengths tell from their bytes.
enum class ListingForm : std::uint8_t { kLines, kPackedFields };
extern ListingForm ListedAs;
// Puts the form back to lines, as at program start.
void StartListingLines();

// The line of one entry, without its line end.
std::string ListingLine(EntryView entry);
// The same line written at `out`, which has room for kLongestLine characters; gives its end. In
// ListingForm::kPackedFields, the packed fields in its place.
char* PutListingLine(char* out, EntryView entry, std::uint8_t dateStyle);
// The same line, and its line end, written to the report.
void WriteListingLine(EntryView entry, std::uint8_t dateStyle);

// A line's fields packed, for lines kept on their way to the list: the size (4 bytes), the
// date (3), the downloads (4), then the name and the description, each as its length and its
// characters.
inline constexpr std::size_t kPackedNumbers = 11;
inline constexpr std::size_t kLongestPacked =
    kPackedNumbers + 1 + entry_field::kFileNameRoom + 1 + entry_field::kDescriptionRoom;
static_assert(kLongestPacked <= kLongestLine);
// The size of the packed fields at `packed`, as their lengths tell it.
std::size_t PackedFieldsSize(const std::uint8_t* packed);
// Puts the entry's fields packed at `out`, which has room for kLongestPacked bytes; gives
// their size.
std::size_t PackListingFields(std::uint8_t* out, EntryView entry);
// True where the `size` bytes at `packed` are fields as PackListingFields puts them.
bool PackedFieldsHold(const std::uint8_t* packed, std::size_t size);
// The line of packed fields at `out`, which has room for kLongestLine characters; gives its
// end. The description's whole room is read, beyond the fields where it is shorter. In
// ListingForm::kPackedFields, the packed fields as they are.
char* PutPackedListingLine(char* out, const std::uint8_t* packed, std::uint8_t dateStyle);

}  // namespace rostram
