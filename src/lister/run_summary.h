// What a run that made the list tells on standard error at its very end, after the last
// console line and the shut-down, so that no clear screen of a later directory can wipe it and
// a sysop reading a terminal or a log sees it last:
//
//   rostram: area CDROM left out: its drive D: is not mapped; set ROSTRAM_DRIVE_D to its directory
//   rostram: area GAMES left out: its tree file C:\FILES\GAMES\GAMES.SL2 is missing
//   (/srv/c/FILES/GAMES/GAMES.SL2) rostram: damaged file C:\FILES\TEXTS\TEXTS.SL2: a link leads
//   back to record 3; that branch is left out rostram: bypass.dir line 2 "GAMES " names no area: it
//   ends in a blank
//
// A run that stops before its list is published says nothing here: its stop has said why.
#pragma once

#include <string>

namespace rostram {

// Forgets what an earlier run in this process noted.
void StartRunSummary();
// A line for the summary, without the "rostram: " that every line gets.
void NoteForSummary(std::string line);
// The list was published: the summary is to be told.
void NoteListMade();
// Writes the lines noted, each through WriteDiagnostic, when the list was made.
void WriteRunSummary();

}  // namespace rostram
