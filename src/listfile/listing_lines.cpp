#include "listfile/listing_lines.h"

#include <charconv>
#include <cstring>

#include "config/config.h"
#include "listfile/report_file.h"
#include "text/text.h"

namespace rostram {

ListingForm ListedAs = ListingForm::kLines;

void StartListingLines() {
  ListedAs = ListingForm::kLines;
}

namespace {

constexpr std::size_t kKilobyteWidth = 4;

char* PutChars(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutNumber(char* out, std::int32_t n) {
  return std::to_chars(out, out + kNumberRoom, n).ptr;
}

// Right-aligned in kKilobyteWidth characters; a longer number takes the room it needs. Most
// files are below 10,000 KB: their four places are put straight, with no guess at a branch.
char* PutKilobytes(char* out, std::int32_t kilobytes) {
  static_assert(kKilobyteWidth == 4);
  if (kilobytes >= 0 && kilobytes < 10000) {
    const auto k = static_cast<unsigned>(kilobytes);
    out[0] = k >= 1000 ? static_cast<char>('0' + k / 1000) : ' ';
    out[1] = k >= 100 ? static_cast<char>('0' + k / 100 % 10) : ' ';
    out[2] = k >= 10 ? static_cast<char>('0' + k / 10 % 10) : ' ';
    out[3] = static_cast<char>('0' + k % 10);
    return out + kKilobyteWidth;
  }
  char digits[kNumberRoom];
  const std::size_t length = static_cast<std::size_t>(PutNumber(digits, kilobytes) - digits);
  if (length < kKilobyteWidth) out = std::fill_n(out, kKilobyteWidth - length, ' ');
  return PutChars(out, std::string_view(digits, length));
}

// A text put whole, its room in one copy of a fixed size (which the compiler makes a few moves
// of); gives the end of the text. The bytes of the room beyond the text are overwritten by what
// follows it, or lie beyond the line: every caller has room for kLongestLine characters, which
// counts every field's whole room.
template <std::size_t Room>
char* PutRoomText(char* out, const std::uint8_t* text, std::size_t length) {
  std::memcpy(out, text, Room);
  return out + length;
}

// The length of the entry's counted text at `At`, cut to its room.
template <std::size_t At, std::size_t Room>
std::size_t TextLength(EntryView entry) {
  static_assert(At + 1 + Room <= kFileEntrySize);
  return std::min<std::size_t>(entry[At], Room);
}

// The line from its fields; the name and the description each with its whole room readable.
[[gnu::always_inline]] inline char* PutLineOfFields(char* out, const std::uint8_t* name,
                                                    std::size_t nameLength, std::int32_t size,
                                                    PackedDate date, std::int32_t downloads,
                                                    const std::uint8_t* description,
                                                    std::size_t descriptionLength,
                                                    std::uint8_t dateStyle) {
  char* const start = out;
  out = PutRoomText<entry_field::kFileNameRoom>(out, name, nameLength);
  out = std::fill_n(out, kLabelWidth + 1 - static_cast<std::size_t>(out - start), ' ');
  out = PutKilobytes(out, size / 8);
  *out++ = '.';
  // Eighths of a kilobyte: one digit, but for a damaged size below 0.
  out = size >= 0 ? PutChars(out, {&"01234567"[size % 8], 1}) : PutNumber(out, size % 8);
  out = PutChars(out, "k  ");
  out = PutDateText(out, date, dateStyle);
  out = PutChars(out, "   ");
  out = PutNumber(out, downloads);
  out = PutChars(out, "   ");
  return PutRoomText<entry_field::kDescriptionRoom>(out, description, descriptionLength);
}

}  // namespace

char* PutListingLine(char* out, EntryView entry, std::uint8_t dateStyle) {
  using namespace entry_field;
  if (ListedAs == ListingForm::kPackedFields) [[unlikely]] {
    return out + PackListingFields(reinterpret_cast<std::uint8_t*>(out), entry);
  }
  return PutLineOfFields(out, entry.data() + kFileName + 1,
                         TextLength<kFileName, kFileNameRoom>(entry), EntrySize(entry),
                         EntryDate(entry), EntryDownloads(entry), entry.data() + kDescription + 1,
                         TextLength<kDescription, kDescriptionRoom>(entry), dateStyle);
}

std::size_t PackListingFields(std::uint8_t* out, EntryView entry) {
  using namespace entry_field;
  std::memcpy(out, entry.data() + kSize, 4);
  std::memcpy(out + 4, entry.data() + kFileDate, 3);
  std::memcpy(out + 7, entry.data() + kDownloads, 4);
  // Each text with a copy of its room's fixed size: what lies beyond its length is overwritten
  // by what follows, or lies beyond the fields.
  const std::size_t name = TextLength<kFileName, kFileNameRoom>(entry);
  out[kPackedNumbers] = static_cast<std::uint8_t>(name);
  std::memcpy(out + kPackedNumbers + 1, entry.data() + kFileName + 1, kFileNameRoom);
  std::uint8_t* description = out + kPackedNumbers + 1 + name;
  const std::size_t length = TextLength<kDescription, kDescriptionRoom>(entry);
  description[0] = static_cast<std::uint8_t>(length);
  std::memcpy(description + 1, entry.data() + kDescription + 1, kDescriptionRoom);
  return kPackedNumbers + 2 + name + length;
}

bool PackedFieldsHold(const std::uint8_t* packed, std::size_t size) {
  if (size < kPackedNumbers + 2) return false;
  const std::size_t name = packed[kPackedNumbers];
  if (name > entry_field::kFileNameRoom) return false;
  const std::size_t description = packed[kPackedNumbers + 1 + name];
  return description <= entry_field::kDescriptionRoom &&
         size == kPackedNumbers + 2 + name + description;
}

std::size_t PackedFieldsSize(const std::uint8_t* packed) {
  const std::size_t name = packed[kPackedNumbers];
  return kPackedNumbers + 2 + name + packed[kPackedNumbers + 1 + name];
}

char* PutPackedListingLine(char* out, const std::uint8_t* packed, std::uint8_t dateStyle) {
  if (ListedAs == ListingForm::kPackedFields) [[unlikely]] {
    const std::size_t size = PackedFieldsSize(packed);
    std::memcpy(out, packed, size);
    return out + size;
  }
  const std::uint8_t* name = packed + kPackedNumbers;
  const std::uint8_t* description = name + 1 + name[0];
  return PutLineOfFields(out, name + 1, name[0], GetI32({packed, 4}, 0),
                         PackedDate{packed[4], packed[5], packed[6]}, GetI32({packed + 7, 4}, 0),
                         description + 1, description[0], dateStyle);
}

// Written in place at the end of the report's pending bytes: a million of these are written,
// so no line, and no piece of one, is made as a text of its own first.
void WriteListingLine(EntryView entry, std::uint8_t dateStyle) {
  EndReportLineAt(PutListingLine(ReportLineRoom(kLongestLine), entry, dateStyle));
}

std::string ListingLine(EntryView entry) {
  char line[kLongestLine];
  return std::string(line, PutListingLine(line, entry, ConfigDateStyle()));
}

}  // namespace rostram
