// A BBS installation described in plain lines, for rostram-mkbbs.
//
// One statement per line; blank lines and lines whose first non-blank character is '#' are
// ignored; leading blanks (indentation) are ignored. Words are separated by blanks; the last
// field of `bbs`, `description`, `file` and `bypass` is the rest of the line, kept exactly
// (trailing blanks included). Paths are DOS names on drive C: (C:\SLBBS\FILES\).
//
// Installation:
//   bbs TEXT                 the BBS name
//   home DIR                 where CONFIG.SL2 and NODES.SL2 go (default C:\SLBBS\)
//   datapath DIR             the data directory, FILEDIR.SL2 (default C:\SLBBS\DATA\)
//   node N / nodes N         this node's number and the number of nodes (default 1 and 1)
//   version N                configuration version (default 200)
//   date-style dash|slash    the form of file dates in the list
//   config-size N            the size of CONFIG.SL2 (default 6858; other sizes are damaged)
//   node-records N           records in NODES.SL2 (default nodes + 1; "none": no file)
//   list-shape SHAPE         the tree shape of FILEDIR.SL2
//   workdir DIR              where rostram is to run; bypass.dir goes there (default C:\)
//   bypass TEXT              one line of bypass.dir (the file is written only when given)
//
// A file directory (a record of FILEDIR.SL2, then its own tree file):
//   dir NAME DIR             starts the directory; its files live in DIR + NAME + ".SL2"
//   description TEXT         its one-line description
//   shape SHAPE              the shape of its tree (default balanced)
//   attr N                   its attribute byte
//   root N / count N         overrides of the tree's root record and EntryCount
//   link RECORD left|right N overrides one link (damaged trees: cycles, links past the end)
//   no-tree / no-desc        leaves out the tree file / the description file (.EDF)
//   file NAME SIZE DATE DOWNLOADS DESCRIPTION
//       SIZE: bytes (rounded up to 128-byte units), or units with a "u" suffix (987u)
//       DATE: YYYY-MM-DD, or the three stored bytes year.second.third (98.7.5)
//
// SHAPE: balanced, right (names added in ascending order: a chain to the right), left (a
// chain to the left), random or random:SEED, inserted (names added in the order given),
// unlinked (every link 0).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "bbswriter/bbs_writer.h"

namespace rostram::mkbbs {

struct Description {
  test::InstallationDescription Installation;
  std::string WorkDir = "C:\\";
  bool WriteBypass = false;
  std::vector<std::string> BypassLines;
};

// Throws std::runtime_error naming the line of a statement it cannot take.
Description ParseDescription(std::istream& in);
test::TreeShape ParseShape(const std::string& word);

// Writes the installation under driveC, and bypass.dir when the description gives one.
void WriteDescription(const Description& d, const std::string& driveC);

}  // namespace rostram::mkbbs
