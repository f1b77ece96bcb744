// What a setup check found, one finding a line, and the verdict they add up to.
//
//   configuration: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (/srv/...): found
//   area GAMES: C:\FILES\GAMES\ (/srv/dos/c/FILES/GAMES/): listed, 12 files
//   area CDROM: D:\CD\: left out: its tree file D:\CD\CDROM.SL2: drive D: is not mapped; ...
//   verdict: a run would make the list, with 1 area left out (exit status 1)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rostram {

// What a finding says of a run.
enum class FindingWeight : std::uint8_t {
  kFact,     // how things stand
  kLeftOut,  // an area the list will lack
  kDamage,   // a damaged data file
  kMend,     // something else a sysop will want to mend (a bypass.dir line that misses)
  kUnsure,   // a node held a file: the check could not look, and never waits
  kFails,    // a run would fail: no list, or the previous one kept
};

struct Finding {
  std::string Topic;
  std::string Text;
  FindingWeight Weight = FindingWeight::kFact;
};

// Forgets the findings of an earlier check in this process.
void StartFindings();
void Find(std::string_view topic, std::string text, FindingWeight weight = FindingWeight::kFact);
const std::vector<Finding>& Findings();

// The verdict of findings that say a run would fail.
inline constexpr int kVerdictFails = 2;

// 0: a run would make the list with nothing left out and nothing to mend; 1: it would make it,
// but leave areas out, meet damage, or the check could not look at everything; 2
// (kVerdictFails): it would fail.
int Verdict();
// The last line: the verdict in words, with the exit status.
std::string VerdictLine();

}  // namespace rostram
