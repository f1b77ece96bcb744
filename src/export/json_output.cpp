#include "export/json_output.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/calendar.h"
#include "catalogue/catalogue.h"
#include "catalogue/code_page.h"
#include "catalogue/output_file.h"
#include "text/text.h"

namespace rostram {

namespace {

// Raised with the form of the document, so that a reader can tell an older file from a newer.
constexpr int kJsonFormat = 1;

OutputFile JsonOutput;

// RapidJSON's writer puts one character at a time: they gather here and go to the output file
// in pieces, so the document is never whole in memory. The writer reserves room before each
// value (PutReserve below), so that each character is then one store.
class JsonStream {
 public:
  using Ch = char;
  explicit JsonStream(OutputFile& out) : out_(out), piece_(kPiece) {}
  void Reserve(std::size_t count) {
    if (piece_.size() - used_ >= count) return;
    Flush();
    if (piece_.size() < count) piece_.resize(count);
  }
  void PutUnchecked(char c) { piece_[used_++] = c; }
  // `count` bytes at once, into room reserved before.
  void PutUnchecked(const char* bytes, std::size_t count) {
    std::memcpy(piece_.data() + used_, bytes, count);
    used_ += count;
  }
  void Put(char c) {
    Reserve(1);
    PutUnchecked(c);
  }
  void Flush() {
    WriteOutput(out_, std::string_view(piece_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  OutputFile& out_;
  std::vector<char> piece_;
  std::size_t used_ = 0;
};

// Found by RapidJSON's writer for this stream in place of its own, which reserve nothing.
inline void PutReserve(JsonStream& stream, std::size_t count) {
  stream.Reserve(count);
}
inline void PutUnsafe(JsonStream& stream, char c) {
  stream.PutUnchecked(c);
}

}  // namespace
}  // namespace rostram

// The writer's own hook for a stream that can take a run of bytes at once (RapidJSON has one for
// its string buffer): the bytes up to the next that needs escaping go out in one copy, not one
// by one. Room for the whole text is reserved before the hook is called.
template <>
inline bool rapidjson::Writer<rostram::JsonStream>::ScanWriteUnescapedString(StringStream& is,
                                                                             size_t length) {
  const char* p = is.src_;
  const char* end = is.head_ + length;
  const char* run = p;
  while (p != end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++p;
  }
  os_->PutUnchecked(run, static_cast<std::size_t>(p - run));
  is.src_ = p;
  return p != end;
}

namespace rostram {
namespace {

using JsonWriter = rapidjson::Writer<JsonStream>;

void Key(JsonWriter& json, std::string_view key) {
  json.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// A text of the BBS: code page 437 in UTF-8, without its colours and control bytes, which no
// reader of the file can tell from data.
void BbsText(JsonWriter& json, std::string_view key, std::string_view cp437, std::string& utf8) {
  Key(json, key);
  // Most texts are plain ASCII, which is its own UTF-8.
  const bool plain =
      std::all_of(cp437.begin(), cp437.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!plain) {
    utf8 = Utf8Text(cp437);
    cp437 = utf8;
  }
  json.String(cp437.data(), static_cast<rapidjson::SizeType>(cp437.size()));
}

// YYYY-MM-DD at `out`, as IsoDate writes it, without a string of its own for each of a million.
void PutIsoDate(char* out, const CalendarDate& date) {
  const auto digits = [](char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  };
  digits(out, date.Year, 4);
  out[4] = '-';
  digits(out + 5, date.Month, 2);
  out[7] = '-';
  digits(out + 8, date.Day, 2);
}

void Number(JsonWriter& json, std::string_view key, std::int64_t value) {
  Key(json, key);
  json.Int64(value);
}

// YYYY-MM-DD, or null for stored bytes that make no calendar date.
void Date(JsonWriter& json, std::string_view key, const PackedDate& stored) {
  Key(json, key);
  CalendarDate date;
  if (!ReadCalendarDate(stored, date)) {
    json.Null();
    return;
  }
  char text[10];
  PutIsoDate(text, date);
  json.String(text, sizeof text);
}

void Entry(JsonWriter& json, const CatalogueFile& file, std::string& utf8) {
  json.StartObject();
  BbsText(json, "name", file.Name, utf8);
  Number(json, "size", UnitsToBytes(file.Size));
  Number(json, "units", file.Size);
  Date(json, "date", file.Date);
  char shown[kDateTextRoom];
  const char* end = PutDateText(shown, file.Date, TheCatalogue.DateStyle);
  Key(json, "date_text");
  json.String(shown, static_cast<rapidjson::SizeType>(end - shown));
  Number(json, "downloads", file.Downloads);
  BbsText(json, "description", file.Description, utf8);
  json.EndObject();
}

void Area(JsonWriter& json, const CatalogueArea& area, std::string& utf8) {
  json.StartObject();
  BbsText(json, "name", area.Name, utf8);
  BbsText(json, "description", area.Description, utf8);
  Number(json, "count", area.EntryCount);
  Number(json, "files", area.Files);
  Number(json, "bytes", UnitsToBytes(area.Units));
  Date(json, "newest", area.Newest);
  Key(json, "entries");
  json.StartArray();
  ForEachFile(area, [&](const CatalogueFile& file) { Entry(json, file, utf8); });
  json.EndArray();
  json.EndObject();
}

void Totals(JsonWriter& json) {
  std::int64_t files = 0, units = 0;
  for (const CatalogueArea& area : TheCatalogue.Areas) {
    files += area.Files;
    units += area.Units;
  }
  Number(json, "total_count", TheCatalogue.TotalFiles);
  Number(json, "total_files", files);
  Number(json, "total_bytes", UnitsToBytes(units));
}

void Document(JsonWriter& json) {
  std::string utf8;
  json.StartObject();
  Number(json, "format", kJsonFormat);
  BbsText(json, "bbs", TheCatalogue.BbsName, utf8);
  Key(json, "made");
  const std::string made = IsoDate(FromDosDate(TheCatalogue.Made));
  json.String(made.data(), static_cast<rapidjson::SizeType>(made.size()));
  Key(json, "date_style");
  json.String(TheCatalogue.DateStyle == 0 ? "dash" : "slash");
  Totals(json);
  Key(json, "areas");
  json.StartArray();
  for (const CatalogueArea& area : TheCatalogue.Areas) Area(json, area, utf8);
  json.EndArray();
  json.EndObject();
}

}  // namespace

void CreateJsonOutput(const std::string& target) {
  CreateOutputFile(JsonOutput, target);
}

void WriteJsonOutput() {
  JsonStream stream(JsonOutput);
  JsonWriter json(stream);
  Document(json);
  stream.Flush();
}

void PublishJsonOutput() {
  PublishOutput(JsonOutput);
}

void DropJsonOutput() {
  DropOutput(JsonOutput);
  JsonOutput = OutputFile{};
}

}  // namespace rostram
