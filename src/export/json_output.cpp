#include "export/json_output.h"

#include <rapidjson/writer.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/calendar.h"
#include "catalogue/catalogue.h"
#include "catalogue/code_page.h"
#include "catalogue/output_file.h"
#include "export/json_stream.h"
#include "platform/signals.h"
#include "text/text.h"

namespace rostram {

namespace {

// Raised with the form of the document, so that a reader can tell an older file from a newer.
constexpr int kJsonFormat = 1;

OutputFile JsonOutput;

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

// The area's own fields, up to the opening of the array of its files.
void AreaHead(JsonWriter& json, const CatalogueArea& area, std::string& utf8) {
  json.StartObject();
  BbsText(json, "name", area.Name, utf8);
  BbsText(json, "description", area.Description, utf8);
  Number(json, "count", area.EntryCount);
  Number(json, "files", area.Files);
  Number(json, "bytes", UnitsToBytes(area.Units));
  Date(json, "newest", area.Newest);
  Key(json, "entries");
  json.StartArray();
}

// The areas are made into pieces of the document on helper threads, at the same time, and
// copied into the file in their order. An area of many files is made in the catalogue's runs of
// them, so that no piece grows with the area.
// Pieces made and not yet copied, at most: the memory the pieces take is bounded by this many
// runs of files, however large the catalogue.
constexpr std::size_t kPiecesAhead = 6;
// What a piece's buffer starts with; it grows as the piece needs.
constexpr std::size_t kPieceStart = 256 * 1024;

// A run of the files of one area, from the scratch file's position `First` up to `End`.
struct JsonRun {
  const CatalogueArea* Area = nullptr;
  std::int64_t First = 0, End = 0;
  bool Opens = false;   // the area's first run: its own fields come before the files
  bool Closes = false;  // its last: the ends of its array and object come after them
};

// The runs of each area, in the document's order, at the bounds the catalogue keeps.
std::vector<JsonRun> PlanRuns() {
  std::vector<JsonRun> runs;
  for (const CatalogueArea& area : TheCatalogue.Areas) {
    std::int64_t first = area.First;
    for (const std::int64_t start : area.RunStarts) {
      runs.push_back({&area, first, start, first == area.First, false});
      first = start;
    }
    runs.push_back({&area, first, area.End, first == area.First, true});
  }
  return runs;
}

// The bytes of one run as the document has them. A run after an area's first continues the
// area's array of files: it starts with the comma before its first file, in the place of the
// bracket its own writer opens the array with.
std::vector<char> MakeRun(const JsonRun& run) {
  std::vector<char> room(kPieceStart);
  JsonStream stream(room);
  JsonWriter json(stream);
  std::string utf8;
  if (run.Opens) {
    AreaHead(json, *run.Area, utf8);
  } else {
    json.StartArray();
  }
  CatalogueReader reader(run.First, run.End, kCatalogueAreaPiece);
  CatalogueFile file;
  while (reader.Next(file)) Entry(json, file, utf8);
  if (run.Closes) {
    json.EndArray();
    if (run.Opens) {
      json.EndObject();
    } else {
      stream.Put('}');
    }
  }
  std::vector<char> piece = stream.TakePiece();
  if (!run.Opens) piece[0] = ',';
  return piece;
}

// The runs' pieces: made by helpers ahead of the copy, or by the copy itself where no helper has
// taken the next one yet, so that the document is written however few helpers there are. A
// helper that stops marks its piece failed, and the copy ends on it; the copy, however it ends,
// closes the pieces, so that no helper waits for room that never comes.
class JsonPieces {
 public:
  void Start(std::vector<JsonRun> runs) {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_ = std::move(runs);
    made_.assign(runs_.size(), {});
    state_.assign(runs_.size(), kWaiting);
    next_ = copied_ = 0;
    closed_ = false;
  }

  std::size_t Count() const { return runs_.size(); }
  const JsonRun& Run(std::size_t i) const { return runs_[i]; }

  // A helper's task: the next pieces, while there are any and room for them.
  void MakeAhead() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return closed_ || next_ >= runs_.size() || HasRoom(); });
      if (closed_ || next_ >= runs_.size()) return;
      const std::size_t i = next_++;
      state_[i] = kMaking;
      lock.unlock();
      std::vector<char> piece;
      try {
        TakeSignalStop();
        piece = MakeRun(runs_[i]);
      } catch (...) {
        End(i, kFailed, {});
        throw;
      }
      End(i, kMade, std::move(piece));
    }
  }

  // The copy's: the piece of run i, made here where no helper has taken it.
  std::vector<char> Take(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<char> piece;
    if (next_ == i) {
      ++next_;
      lock.unlock();
      piece = MakeRun(runs_[i]);
      lock.lock();
    } else {
      ready_.wait(lock, [&] { return state_[i] != kMaking; });
      // The helper's stop is the run's.
      if (state_[i] == kFailed) throw HelpersCalledOff{};
      piece = std::move(made_[i]);
    }
    copied_ = i + 1;
    ready_.notify_all();
    return piece;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    made_.clear();
    ready_.notify_all();
  }

 private:
  enum State : std::uint8_t { kWaiting, kMaking, kMade, kFailed };

  bool HasRoom() const { return next_ < copied_ + kPiecesAhead; }

  void End(std::size_t i, State state, std::vector<char> piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[i] = state;
    if (!closed_) made_[i] = std::move(piece);
    ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<JsonRun> runs_;
  std::vector<std::vector<char>> made_;
  std::vector<State> state_;
  std::size_t next_ = 0, copied_ = 0;
  bool closed_ = false;
};

JsonPieces Pieces;

struct PiecesCloser {
  ~PiecesCloser() { Pieces.Close(); }
};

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

// The areas go into the array between the writer's brackets as the pieces have them, with the
// comma the writer would put between two areas.
void Document(JsonWriter& json, JsonStream& stream) {
  PiecesCloser closer;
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
  for (std::size_t i = 0; i < Pieces.Count(); ++i) {
    const std::vector<char> piece = Pieces.Take(i);
    if (Pieces.Run(i).Opens && i > 0) stream.Put(',');
    stream.PutPiece(std::string_view(piece.data(), piece.size()));
  }
  json.EndArray();
  json.EndObject();
}

void WriteJsonDocument() {
  JsonStream stream(JsonOutput);
  JsonWriter json(stream);
  Document(json, stream);
  stream.Flush();
}

}  // namespace

void CreateJsonOutput(const std::string& target) {
  CreateOutputFile(JsonOutput, target);
}

void AddJsonOutputTasks(unsigned helpers, std::vector<OutputTask>& tasks) {
  Pieces.Start(PlanRuns());
  tasks.emplace_back([] { WriteJsonDocument(); });
  for (unsigned i = 0; i < helpers; ++i) tasks.emplace_back([] { Pieces.MakeAhead(); });
}

void PublishJsonOutput() {
  PublishOutput(JsonOutput);
}

void DropJsonOutput() {
  DropOutput(JsonOutput);
  JsonOutput = OutputFile{};
  Pieces.Start({});
}

}  // namespace rostram
