/*
 * Writes the search's data and its page in one pass over the catalogue. WriteSearchData feeds each
 * file to AddSearchEntry, which opens a chunk when none is open and closes it when full; the last,
 * partly filled chunk is closed after the loop. Each data file is a call of a function that the
 * site's script defines, with an array as its argument. The search page comes last because it
 * states how many chunks there are.
 */
#include "web/search_data.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "catalogue/code_page.h"
#include "publish/page_file.h"
#include "web/file_rows.h"
#include "web/markup.h"
#include "web/page_layout.h"
#include "web/paging.h"

namespace rostram {

namespace {

// A null Chunk means that none is open. Chunks counts those begun so far, so it is the number of
// the latest chunk and, after the pass, their total; InChunk counts the entries of the open one.
struct SearchData {
  std::unique_ptr<PageFile> Chunk;
  std::int64_t InChunk = 0;
  std::int64_t Chunks = 0;
};

// Shared by the functions below without a lock, so entries have to be added by one thread at a
// time.
SearchData TheSearch;

// The script builds the same name from the number, with the same padding to four digits.
std::string ChunkName(std::int64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "search-%04lld.js", static_cast<long long>(n));
  return name;
}

// Does nothing when no chunk is open, as after a catalogue without files or a last chunk that was
// filled exactly. Chunks keeps its value, so the next chunk gets the next number.
void CloseChunk() {
  if (!TheSearch.Chunk) return;
  TheSearch.Chunk->Text() += "]);\n";
  TheSearch.Chunk->Close();
  TheSearch.Chunk.reset();
  TheSearch.InChunk = 0;
}

// The count goes up before the name is made, so the first chunk is number 1, where the script
// starts loading.
void OpenChunk() {
  TheSearch.Chunk = std::make_unique<PageFile>(ChunkName(++TheSearch.Chunks));
  TheSearch.Chunk->Text() += "rostramSearchChunk([\n";
}

// [[name, description, prefix of its pages], ...] in the order of the list.
void WriteAreas() {
  PageFile file("search-areas.js");
  std::string& out = file.Text();
  out += "rostramSearchAreas([\n";
  for (std::size_t i = 0; i < TheCatalogue.Areas.size(); ++i) {
    const CatalogueArea& area = TheCatalogue.Areas[i];
    // The comma leads each entry but the first, so the array has no trailing comma and the end of
    // the list need not be known in advance.
    out += i == 0 ? "[" : ",[";
    AppendScriptString(out, Utf8Text(area.Name));
    out += ',';
    AppendScriptString(out, Utf8Text(area.Description));
    out += ',';
    const std::string first = AreaPageName(i, 1);
    // Keeps the name up to and including its last hyphen: area-0001-01.html becomes area-0001-, to
    // which the script adds a page number.
    AppendScriptString(out, first.substr(0, first.rfind('-') + 1));
    out += "]\n";
    file.Spill();
  }
  out += "]);\n";
  file.Close();
}

// Must run after the last chunk is begun, as the script loads exactly data-chunks of them. The box
// starts disabled and the script enables it when all have loaded; without JavaScript the status
// text stays as written here.
void WriteSearchPage() {
  PageFile page("search.html");
  BeginPage(page, "Search", SitePart::kSearch);
  page.Text() +=
      "<form class=\"search\" id=\"search\" role=\"search\" data-chunks=\"" +
      std::to_string(TheSearch.Chunks) +
      "\">\n<p><label for=\"query\">Name or words of the description</label>\n"
      "<input type=\"search\" id=\"query\" name=\"q\" autocomplete=\"off\" disabled></p>\n"
      "<p id=\"search-status\" aria-live=\"polite\">The search needs JavaScript; every file is "
      "listed on the pages of its area.</p>\n</form>\n"
      "<div class=\"table\" id=\"results\" hidden></div>\n";
  EndPage(page);
}

// The order of the fields is a contract with the script, which reads them by position. The area is
// its index from 0 in the list that WriteAreas writes, and the row counts from 0 within the area.
void AddSearchEntry(std::size_t area, std::int64_t row, const CatalogueFile& file) {
  if (!TheSearch.Chunk) OpenChunk();
  std::string& out = TheSearch.Chunk->Text();
  out += TheSearch.InChunk == 0 ? "[" : ",[";
  AppendNumber(out, static_cast<std::int64_t>(area));
  out += ',';
  AppendNumber(out, row);
  out += ',';
  AppendCp437ScriptString(out, file.Name);
  out += ',';
  AppendCp437ScriptString(out, file.Description);
  out += ',';
  AppendNumber(out, UnitsToBytes(file.Size));
  out += ',';
  AppendScriptString(out, ShownDate(file.Date));
  out += "]\n";
  TheSearch.Chunk->Spill();
  // Closing at the limit leaves the next chunk to be opened by the next file, so no empty chunk is
  // written: 12,000 files give chunks of 5,000, 5,000 and 2,000, and exactly 5,000 give one.
  if (++TheSearch.InChunk >= kSearchChunkFiles) CloseChunk();
}

}  // namespace

void StartSearchData() {
  TheSearch = SearchData{};
}

// Rows restart at 0 in each area and follow the order of ForEachFile. The search's links are
// computed from them, so they hold only while the area's pages number their files in that same
// order.
void WriteSearchData(UploadChart& chart) {
  StartSearchData();
  for (std::size_t i = 0; i < TheCatalogue.Areas.size(); ++i) {
    std::int64_t row = 0;
    ForEachFile(TheCatalogue.Areas[i], [&](const CatalogueFile& file) {
      chart.Count(file.Date);
      AddSearchEntry(i, row++, file);
    });
  }
  CloseChunk();
  WriteAreas();
  WriteSearchPage();
}

}  // namespace rostram
