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
// Forgets the damaged files an earlier check told.
void StartDamageFindings();
// The damage the program's own code met in the file `name` (its DOS name), in the words of a
// run's end, "damaged file NAME: harm; harm", and `unseen` after them (where a run does not meet
// it); nothing when the file is undamaged or was told already.
void FindDamagedFile(std::string_view topic, const std::string& name, std::string_view unseen = {});
// Every damaged file met and not yet told.
void FindOtherDamage();

// The stop was a refusal because another node held the bytes, which a run waits for.
bool HeldByANode(const ProgramStop& stop);
// That refusal, told as what the check could not look at; `then`: what the check does instead.
void FindHeld(std::string_view topic, std::string_view then);
// A stop of the program's own code met on the way: how the run would end there, or, for a
// file another node held, that the check could not look (it never waits).
void FindStop(std::string_view topic, const ProgramStop& stop);

}  // namespace rostram
