// The catalogue as rostram-export publishes it: every area a run lists, with every file of it in
// the order the run lists them, read from the BBS with the run's own code (configuration, area
// lists and caches, bypass.dir, tree files, locks and retries, the rules for damage).
//
// The files are not held in memory: a run lists every area once into a scratch file beside the
// list (CATALOG.$$$, unnamed, gone when the program ends), and each output reads them back from
// there, area by area, as often as it needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "text/text.h"

namespace rostram {

// One file as the catalogue holds it. The texts are the BBS's bytes (code page 437, any byte
// possible) and view the reader's buffer: they are valid until the next file is read.
struct CatalogueFile {
  std::string_view Name;
  std::string_view Description;
  std::int32_t Size = 0;  // in units of 128 bytes, as stored (negative only when damaged)
  PackedDate Date;
  std::int32_t Downloads = 0;
  // The fields packed as the list's writer keeps them (listing_lines.h), for the line the list
  // shows (PutPackedListingLine): as long-lived as the texts.
  const std::uint8_t* Packed = nullptr;
};

// One area that the list holds (one bypass.dir leaves out is no part of the catalogue).
struct CatalogueArea {
  std::string Name;         // as stored
  std::string Description;  // as stored
  // The count the list's section head shows (the tree's EntryCount); the files listed may be
  // fewer or more where the tree is damaged.
  std::int32_t EntryCount = 0;
  std::int64_t Files = 0;  // files listed
  std::int64_t Units = 0;  // sum of the files' sizes (128-byte units) that are not negative
  PackedDate Newest;       // the latest calendar date among its files; all zero where none
  // Where its files lie in the scratch file.
  std::int64_t First = 0, End = 0;
  // Where each run of kCatalogueRunFiles files after the first begins, for an output that works
  // on a large area in parts.
  std::vector<std::int64_t> RunStarts;
};

inline constexpr std::int64_t kCatalogueRunFiles = 4096;

struct Catalogue {
  std::string BbsName;
  DosDate Made;                // the date the run read from the clock
  std::uint8_t DateStyle = 0;  // the configuration's: how the list shows dates
  std::vector<CatalogueArea> Areas;
  // The total the list shows: the sum of its section heads' counts.
  std::int64_t TotalFiles = 0;
};

extern Catalogue TheCatalogue;

// Forgets an earlier catalogue and drops its scratch file.
void StartCatalogue();
// Lists every area into the scratch file and fills TheCatalogue; a failure is a stop, as in a
// run (the configuration 1, the list of file directories 2, a run-time error N).
void ReadCatalogue();

// Reads the files of `area` back in order and calls take(const CatalogueFile&) for each.
template <typename Take>
void ForEachFile(const CatalogueArea& area, Take&& take);

// The bytes 128-byte units make, for a size that is not negative; 0 for one that is.
inline std::int64_t UnitsToBytes(std::int64_t units) {
  return units > 0 ? units * 128 : 0;
}

// ---- what ForEachFile is made of ----

// What a reader takes from the scratch file at a time, beyond the file it needs: large pieces for
// an area read through, none for one file read where it lies (a new file).
inline constexpr std::size_t kCatalogueAreaPiece = 256 * 1024;
inline constexpr std::size_t kCatalogueOneFile = 0;

// A reader of one area's stretch of the scratch file. It reads through a copy of the scratch
// file's handle that holds its own position, so readers on several threads never move one
// another's place (every read is one positioned read at that place).
class CatalogueReader {
 public:
  explicit CatalogueReader(const CatalogueArea& area, std::size_t piece = kCatalogueAreaPiece)
      : CatalogueReader(area.First, area.End, piece) {}
  // The files from `first` up to `end`, where a file of the scratch file begins.
  CatalogueReader(std::int64_t first, std::int64_t end, std::size_t piece);
  // The next file, or false at the end of the area.
  bool Next(CatalogueFile& file);
  // Where the file after the last one read lies in the scratch file.
  std::int64_t Position() const { return at_ - static_cast<std::int64_t>(size_ - used_); }

 private:
  bool Fill(std::size_t need);
  std::int64_t at_ = 0, end_ = 0;
  DosFile file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0, size_ = 0;
};

template <typename Take>
void ForEachFile(const CatalogueArea& area, Take&& take) {
  CatalogueReader reader(area);
  CatalogueFile file;
  while (reader.Next(file)) take(static_cast<const CatalogueFile&>(file));
}

}  // namespace rostram
