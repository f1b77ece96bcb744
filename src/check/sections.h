// The parts of a setup check, each asking the program's own code what a run would meet, in
// the order a run meets it. A part that answers false has found where a run would stop (a
// finding of weight kFails says how): the parts that depend on it are not looked at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/captured_text.h"
#include "platform/stop.h"

namespace rostram {

// CONFIG.SL2: each place searched, where it was found, its size and version, the settings
// read from it. Then NODES.SL2 and this node's record.
bool CheckConfiguration();
// filelist.txt, which a run makes before it reads any directory, and the swap file's place.
bool CheckListFile();
// FILEDIR.SL2, its cache and the damage a walk of its tree meets.
bool CheckFileDirectoryList();
// Each file area in the order the report takes them; gives their names in that order.
bool CheckAreas(std::vector<std::string>& names);
// bypass.dir, line by line, against the areas' names.
void CheckBypassFile(const std::vector<std::string>& names);

// The console of the program's own code during a check, whose lines the findings tell.
CapturedText& CheckConsole();
// A stop of the program's own code met on the way: how the run would end there, or, for a
// file another node held, that the check could not look (it never waits).
void FindStop(std::string_view topic, const ProgramStop& stop);

}  // namespace rostram
