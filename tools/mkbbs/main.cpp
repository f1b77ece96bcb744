// rostram-mkbbs: writes a Searchlight BBS installation (CONFIG.SL2, NODES.SL2, FILEDIR.SL2, the
// directories' tree and description files, bypass.dir) for tests, benchmarks and the sample.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mkbbs/description.h"
#include "mkbbs/synthetic.h"

namespace {

// A raw string, so the backslashes of the DOS paths stand as typed. It ends at the first closing
// parenthesis directly followed by a double quote, so the text must not contain that pair.
constexpr std::string_view kUsage = R"(Usage:
  rostram-mkbbs DESCRIPTION DRIVE_C
  rostram-mkbbs --synthetic DRIVE_C [--dirs N] [--files N] [--shape SHAPE] [--nodes N]
                [--seed N] [--order name|upload]
  rostram-mkbbs --help

Writes a Searchlight BBS installation into the host directory DRIVE_C, which stands for
drive C: (run rostram with ROSTRAM_DRIVE_C=DRIVE_C). Existing files are overwritten.

The first form writes the installation described in the file DESCRIPTION ("-" reads it from
standard input). The second writes a synthetic BBS: N directories DIR00001... (default 10)
sharing the given number of files (default 1000), in C:\FILES\DIRnnnnn\, each tree of SHAPE
(balanced, right, left, random, random:SEED, or mixed: the four in turn). With --order upload
the files lie in each tree file in an order drawn from the seed, as a BBS stores its uploads
(a random tree is then the one their insertion in that order makes); the default, name, puts
them in the order of their names.

A description has one statement per line; blank lines and lines starting with # are ignored,
and so is indentation. Paths are DOS names on drive C:.

  bbs TEXT                  the BBS name
  home DIR                  where CONFIG.SL2 and NODES.SL2 go (default C:\SLBBS\)
  datapath DIR              the data directory, where FILEDIR.SL2 goes (default C:\SLBBS\DATA\)
  node N, nodes N           this node's number, the number of nodes (default 1, 1)
  version N                 the configuration version (default 200)
  date-style dash|slash     the form of file dates in the list
  config-size N             the size of CONFIG.SL2 (default 6858)
  node-records N|none       records of NODES.SL2 (default nodes + 1)
  list-shape SHAPE          the tree shape of FILEDIR.SL2 (default balanced)
  workdir DIR               where rostram is to run (created; default C:\)
  bypass TEXT               a line of WORKDIR\bypass.dir, kept exactly (blanks and case)

  dir NAME DIR              a file directory; its files go to DIR + NAME + ".SL2" and ".EDF"
    description TEXT        its description
    shape SHAPE             its tree: balanced, right, left, random[:SEED], inserted, unlinked
    attr N                  its attribute byte
    file NAME SIZE DATE DOWNLOADS DESCRIPTION
                            SIZE in bytes (rounded up to 128-byte units) or units (987u);
                            DATE as YYYY-MM-DD or the stored bytes year.second.third (98.7.5)
    root N, count N         override the tree's root record and its EntryCount
    link RECORD left|right N  override a link (files count from 1 in the order given)
    no-tree, no-desc        leave out the tree file, the description file

Example:
  bbs The Quillmoor Exchange
  date-style dash
  dir UTILS C:\SLBBS\FILES\UTILS\
    description DOS utilities
    file PKZ204G.EXE 202574 1993-02-01 311 PKZIP 2.04g, the archiver
)";

// Returns the code it is given, so a caller can print the text and end in one statement: help goes
// to standard output with 0, misuse to standard error with 1.
int Usage(std::ostream& out, int code) {
  out << kUsage;
  return code;
}

// The whole word must be a number: for 12x from_chars stops at the x, so `end` falls short of the
// word's end and the result is false. An empty word, a leading plus sign and a value beyond 64
// bits fail through `ec`.
bool TakeNumber(const std::string& word, std::int64_t& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// args[0] is --synthetic itself and args[1] the drive directory, so options start at index 2 and
// go in pairs of key and value. A bad pair ends with 1 before anything is written.
int Synthetic(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage(std::cerr, 1);
  rostram::mkbbs::SyntheticDescription description;
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(std::cerr, 1);
    const std::string& key = args[i];
    const std::string& value = args[i + 1];
    std::int64_t n = 0;
    // Shape and order are words, so they are stored ahead of the number test; ShapeOf and OrderOf
    // judge them when a directory's tree is made.
    if (key == "--shape") {
      description.Shape = value;
      continue;
    }
    if (key == "--order") {
      description.Order = value;
      continue;
    }
    if (!TakeNumber(value, n) || n < 0) {
      std::cerr << "rostram-mkbbs: " << key << " needs a number, not '" << value << "'\n";
      return 1;
    }
    if (key == "--dirs") {
      // Capped before the cast to int, which could otherwise turn 4294967301 into 5. The cap,
      // 100000, is still above the 99999 that WriteSynthetic accepts, so a large value is refused
      // there, not shortened.
      description.Dirs = static_cast<int>(n > 99999 ? 100000 : n);
    } else if (key == "--files") {
      description.Files = n;
    } else if (key == "--nodes") {
      // Here the cap is quiet: 300 nodes become 250, which also keeps the cast to 16 bits in
      // range.
      description.Nodes = static_cast<std::int16_t>(n > 250 ? 250 : n);
    } else if (key == "--seed") {
      description.Seed = static_cast<std::uint32_t>(n);
    } else {
      return Usage(std::cerr, 1);
    }
  }
  rostram::mkbbs::WriteSynthetic(description, args[1]);
  return 0;
}

// Parses the whole description before writing, so a statement the parser refuses leaves the drive
// directory untouched.
int FromDescription(const std::string& path, const std::string& driveC) {
  rostram::mkbbs::Description d;
  if (path == "-") {
    d = rostram::mkbbs::ParseDescription(std::cin);
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    d = rostram::mkbbs::ParseDescription(in);
  }
  rostram::mkbbs::WriteDescription(d, driveC);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Exceptions from parsing or writing end with 2, apart from the 1 of a wrong command line.
  try {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      return Usage(std::cout, 0);
    }
    // Must come before the count test: this form takes a varying number of arguments, and with
    // exactly two, --synthetic would be read as the name of a description.
    if (!args.empty() && args[0] == "--synthetic") return Synthetic(args);
    if (args.size() != 2) return Usage(std::cerr, 1);
    return FromDescription(args[0], args[1]);
  } catch (const std::exception& e) {
    std::cerr << "rostram-mkbbs: " << e.what() << "\n";
    return 2;
  }
}
