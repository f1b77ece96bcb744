#include "export/json_output.h"

#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
// in pieces, so the document is never whole in memory.
class JsonStream {
 public:
  using Ch = char;
  explicit JsonStream(OutputFile& out) : out_(out) {}
  void Put(char c) {
    piece_[used_++] = c;
    if (used_ == sizeof piece_) Flush();
  }
  void Flush() {
    WriteOutput(out_, std::string_view(piece_, used_));
    used_ = 0;
  }

 private:
  OutputFile& out_;
  char piece_[64 * 1024];
  std::size_t used_ = 0;
};

using JsonWriter = rapidjson::Writer<JsonStream>;

void Key(JsonWriter& json, std::string_view key) {
  json.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// A text of the BBS: code page 437 in UTF-8, without its colours and control bytes, which no
// reader of the file can tell from data.
void BbsText(JsonWriter& json, std::string_view key, std::string_view cp437, std::string& utf8) {
  Key(json, key);
  utf8 = Utf8Text(cp437);
  json.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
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
  const std::string text = IsoDate(date);
  json.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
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
  // The stream's piece is too large for the stack of a thread that is not the main one.
  auto stream = std::make_unique<JsonStream>(JsonOutput);
  JsonWriter json(*stream);
  Document(json);
  stream->Flush();
}

void PublishJsonOutput() {
  PublishOutput(JsonOutput);
}

void DropJsonOutput() {
  DropOutput(JsonOutput);
  JsonOutput = OutputFile{};
}

}  // namespace rostram
