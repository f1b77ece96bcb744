// The damaged data files met in a run: one mechanism for "this file is damaged, here is how".
//
// Damage the walk of a tree meets is told on the console when it is met, in one wording:
//   Damaged tree in C:\FILES\GAMES\GAMES.SL2: a link leads back to record 3; that branch is
//   left out
// and every damaged file is kept, so the run can name them all again at its end, where a clear
// screen cannot wipe them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace rostram {

struct DamagedFile {
  std::string Name;                // the DOS name, as error lines show it
  std::vector<std::string> Harms;  // what is wrong with it, in the order met
};

// Forgets the files of an earlier run (start-up of the record-file engine).
void StartDamageRecord();
// Ends the console's current line, writes "Damaged tree in NAME: harm" and keeps it.
void ReportDamagedTree(const DosFile& file, std::string_view harm);
// Keeps damage that the console text does not tell.
void NoteDamagedFile(const DosFile& file, std::string_view harm);
// Each damaged file once, in the order first met.
const std::vector<DamagedFile>& DamagedFiles();
// "damaged file NAME: harm; harm", as the end of a run and the setup check both tell it.
std::string DamagedFileWords(const DamagedFile& file);

}  // namespace rostram
