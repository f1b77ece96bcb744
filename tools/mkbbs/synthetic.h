// A synthetic BBS of any size, for tests and benchmarks: `Dirs` file directories sharing
// `Files` files, each directory's tree of the chosen shape.
#pragma once

#include <cstdint>
#include <string>

#include "bbswriter/bbs_writer.h"

namespace rostram::mkbbs {

struct SyntheticDescription {
  int Dirs = 10;
  std::int64_t Files = 1000;
  // balanced, right, left, random[:SEED], or mixed (the four in turn, directory by directory).
  std::string Shape = "balanced";
  // name: records in the order of their names; upload: in an order drawn from the seed, as a
  // BBS stores its uploads (with random, the tree their insertion in that order makes).
  std::string Order = "name";
  std::int16_t Nodes = 1;
  std::uint32_t Seed = 1;
};

// Writes the installation under driveC: CONFIG.SL2 and NODES.SL2 in C:\SLBBS\, FILEDIR.SL2 in
// C:\SLBBS\DATA\, directory DIRnnnnn's files in C:\FILES\DIRnnnnn\.
void WriteSynthetic(const SyntheticDescription& description, const std::string& driveC);

// The i-th file (from 0) of a directory: names ascend with i.
void SyntheticFile(std::int64_t i, const std::string& dirName, test::FileEntryDescription& out);

}  // namespace rostram::mkbbs
