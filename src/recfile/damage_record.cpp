/*
 * Gathers damage into one process-wide list with an entry per file name, which outlives the walk
 * that met it and is emptied only when the record engine starts.
 */
#include "recfile/damage_record.h"

#include <algorithm>

#include "platform/console.h"

namespace rostram {

namespace {

std::vector<DamagedFile> damaged;

}  // namespace

void StartDamageRecord() {
  damaged.clear();
}

void ReportDamagedTree(const DosFile& file, std::string_view harm) {
  ConsoleBeginErrorLine();
  ConsoleWriteLine(ShownText("Damaged tree in " + file.Name + ": " + std::string(harm)));
  NoteDamagedFile(file, harm);
}

void NoteDamagedFile(const DosFile& file, std::string_view harm) {
  for (DamagedFile& d : damaged) {
    if (d.Name != file.Name) continue;
    // A second walk of the same file meets the same damage: it is one harm.
    if (std::find(d.Harms.begin(), d.Harms.end(), harm) == d.Harms.end()) {
      d.Harms.emplace_back(harm);
    }
    return;
  }
  damaged.push_back({file.Name, {std::string(harm)}});
}

// The reference is to the live list: a later note may move its entries, so keep none across one.
const std::vector<DamagedFile>& DamagedFiles() {
  return damaged;
}

std::string DamagedFileWords(const DamagedFile& file) {
  std::string words = "damaged file " + file.Name + ": ";
  // Harms "a" and "b" of X give "damaged file X: a; b".
  for (std::size_t i = 0; i < file.Harms.size(); ++i) words += (i == 0 ? "" : "; ") + file.Harms[i];
  return words;
}

}  // namespace rostram
