// Installations of every kind for the checker's tests: the standard three directories (GAMES,
// TEXTS, UTILS on C:\FILES\) with one thing changed, what the check must say of each and the
// exit status it must give. A run of the real program on each must agree with the check.
#pragma once

#include <sys/stat.h>

#include <cstdlib>

#include "check/check_support.h"
#include "datafiles/directory_files.h"
#include "platform/bytes.h"
#include "recfile/record_file.h"

namespace rostram::test {

// One installation and what the check must say of it. PrepareCase applies Describe and Spoil;
// Lines is a function because the expected text holds host paths that only a particular Bbs can
// give. Exit status 0 means nothing to complain of, 1 that a run still makes its list but
// something deserves the sysop's eye, 2 that a run would stop without a list.
struct FindingCase {
  const char* Name;
  // Root passes over permission bits, so a case that takes them away would show nothing if its
  // programs ran as root.
  bool AsSysop;            // run as a user who is not root: the case is a permission
  void (*Describe)(Bbs&);  // before the installation is written
  void (*Spoil)(Bbs&);     // after
  // Mostly just the lines that the change brings about, not the whole output. They are not kept in
  // one order either: NodeRecordsToAdd names its nodes lines before the configuration line, Clean
  // after it.
  std::vector<std::string> (*Lines)(const Bbs&);  // lines the check must give, each whole
  int ExitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindingCase; without it a failing case is shown as raw bytes.
inline void PrintTo(const FindingCase& c, std::ostream* os) {
  *os << c.Name;
}

// Writes the case's installation into `bbs` and spoils it; answers how its programs are to be
// started (as the sysop, for a case about permissions).
inline ChildSetup PrepareCase(const FindingCase& c, Bbs& bbs) {
  // The order matters: Describe edits the standard description, so it has to come after this call
  // and before Write, which puts the description on disk. A change made to b.Installation after
  // Write would not reach the files.
  StandardInstallation(bbs);
  c.Describe(bbs);
  bbs.Write();
  ChildSetup setup = c.AsSysop ? AsSysop(bbs) : RunSetup();
  // Last of all, so that nothing done by Write or AsSysop comes after the damage. Spoil may take
  // away permissions or remove files that the earlier steps still need.
  c.Spoil(bbs);
  return setup;
}

namespace cases {

// Fills the Describe or Spoil place of a case that needs no such step; PrepareCase calls both
// pointers without testing them for null.
inline void Nothing(Bbs&) {}

// "C:\X\Y" with its host path, as the findings show a DOS name.
inline std::string At(const Bbs& b, const std::string& dos) {
  return dos + " (" + b.Host(dos) + ")";
}

// The phrase the findings use for the list file; a case adds the colon and the rest of its line.
inline std::string List(const Bbs& b) {
  return "the list of file directories " + At(b, "C:\\SLBBS\\DATA\\FILEDIR.SL2");
}

// Ends in a colon and a blank, so a case adds only the state of the cache, such as "fresh" or
// "stale", and what a run does about it.
inline std::string Cache(const Bbs& b) {
  return "file directories: cache " + At(b, "C:\\SLBBS\\DATA\\FILEDIR.SQX") + ": ";
}

inline std::string Run(const Bbs& b) {
  return b.RunDir;
}

// Aborts on failure, because an installation left unspoiled would make its case fail, or pass, for
// the wrong reason.
inline void Chmod(const std::string& path, mode_t mode) {
  if (chmod(path.c_str(), mode) != 0) std::abort();
}

// A clean run first, which writes the cache.
inline void CacheWritten(Bbs& b) {
  // Serves both as a step of other spoilers and as the whole Spoil of FreshCache. It runs the real
  // program with its default setup, so the installation must still be whole when it is called.
  if (RunRostram(b).ExitCode != 0) std::abort();
}

// Changes the cache's bytes, keeping its time stamp.
inline void ChangeCache(Bbs& b, void (*change)(ByteVector&)) {
  CacheWritten(b);
  // Read after the run has written the cache and before the bytes are changed, and put back at the
  // end. The cache therefore passes the comparison of ages as a fresh one does, and only its
  // contents can make it stale.
  const std::time_t t = test::ModTime(b.Layout.FileDirCache);
  ByteVector bytes = test::ReadWholeFile<ByteVector>(b.Layout.FileDirCache);
  change(bytes);
  test::WriteWholeFile(b.Layout.FileDirCache, bytes);
  test::SetModTime(b.Layout.FileDirCache, t);
}

// Byte 20 is the lowest byte of the list's EntryCount. The standard count of 3 leaves the higher
// bytes zero, so changing this one byte sets the whole count. The records themselves stay as they
// are, which makes the count disagree with the tree.
inline void SetListEntryCount(Bbs& b, std::uint8_t count) {
  ByteVector list = test::ReadWholeFile<ByteVector>(b.Layout.FileDirList);
  list[20] = count;
  test::WriteWholeFile(b.Layout.FileDirList, list);
}

// An area that is in the list but has no tree file. `desc` decides how much is missing: with a
// description file written, the host directory exists and only the tree file is not found; without
// one, the directory itself is absent, and the check words its finding differently.
inline test::DirectoryInstall Missing(const std::string& name, bool desc) {
  test::DirectoryInstall d = Directory(name, 0);
  d.WriteTree = false;
  d.WriteDesc = desc;
  return d;
}

// Adds four areas, each to be left out for another reason. This is only half the work: CDROM still
// has a path on C: here, and ISDIR is still just without a tree file, until SpoilAreas has run on
// the written installation.
inline void AreasThatCannotBeOpened(Bbs& b) {
  test::DirectoryInstall cdrom = Missing("CDROM", false);
  cdrom.Area.Path = "C:\\CDROM\\";
  b.Installation.Directories.push_back(cdrom);
  b.Installation.Directories.push_back(Missing("GONE", false));
  b.Installation.Directories.push_back(Missing("NOTREE", true));
  b.Installation.Directories.push_back(Missing("ISDIR", true));
}

inline void SpoilAreas(Bbs& b) {
  ByteVector list = test::ReadWholeFile<ByteVector>(b.Layout.FileDirList);
  const std::string from = "C:\\CDROM\\";
  auto at = std::search(list.begin(), list.end(), from.begin(), from.end());
  *at = 'D';
  test::WriteWholeFile(b.Layout.FileDirList, list);
  // A directory takes the name of the tree file. Its parent exists already because ISDIR was
  // written with a description file; create_directory makes only the last part of a path.
  fs::create_directory(b.Host("C:\\FILES\\ISDIR\\ISDIR.SL2"));
}

// The text is written as given, line ends and trailing blanks included, as these decide whether a
// line matches. The file goes into the directory the programs run in.
inline void Bypass(Bbs& b, const std::string& text) {
  test::WriteWholeFile(b.RunDir + "/bypass.dir", text);
}

// Shared by three cases, since a run stops with the same message whether the tree file is cut near
// its start, cut within its records, or holds a link to a record past its end.
inline const std::string kGamesCutShort =
    "area GAMES: a run stops with \"READ Error 100 on file C:\\FILES\\GAMES\\GAMES.SL2\"";

inline std::string GamesTreeFile(const Bbs& b) {
  return b.Host("C:\\FILES\\GAMES\\GAMES.SL2");
}

// GAMES has index 1 here and in Installation.Directories, which is why the cases about its
// description file change Directories[1]. The index follows the records of the list, not the
// alphabet: TEXTS, at index 2, is record 3.
inline const test::TreeLayout& GamesTree(const Bbs& b) {
  return b.Layout.DirectoryTrees[1];
}

// GAMES.SL2 cut `intoRecords` bytes after the start of its records.
inline void CutGames(Bbs& b, std::size_t intoRecords) {
  ByteVector tree = test::ReadWholeFile<ByteVector>(GamesTreeFile(b));
  // Both headers stay whole, and the cut falls among the records. With 5 * 256 + 100, 1380 bytes
  // of records remain. The length must be less than the file's own, as resize would otherwise
  // lengthen it with zeros.
  tree.resize(kFileHeaderSize + kDirHeaderSize + intoRecords);
  test::WriteWholeFile(GamesTreeFile(b), tree);
}

// A record of GAMES.SL2 without links.
inline std::int32_t GamesLeaf(const Bbs& b) {
  const test::TreeLayout& tree = GamesTree(b);
  for (std::size_t i = 0; i < tree.Left.size(); ++i) {
    // A link of 0 means none, and records count from 1, so index i is record i + 1. A leaf is
    // wanted because giving it a link cuts off no branch: all 12 files can still be reached after
    // TreeLinkBack has spoiled it.
    if (tree.Left[i] == 0 && tree.Right[i] == 0) return static_cast<std::int32_t>(i + 1);
  }
  std::abort();
}

// `field` is the offset of a link within a record, and `record` counts from 1, so record 1 begins
// directly after the two headers. The target is not checked, which lets a case write 40 into a
// tree of 12 files.
inline void SetGamesLink(Bbs& b, std::int32_t record, std::size_t field, std::int32_t to) {
  ByteVector tree = test::ReadWholeFile<ByteVector>(GamesTreeFile(b));
  PutI32(tree, kFileHeaderSize + kDirHeaderSize + (record - 1) * kFileEntrySize + field, to);
  test::WriteWholeFile(GamesTreeFile(b), tree);
}

// Used by the checker's tests and by the comparison with a real run, so a new case is tried in
// both ways. The name becomes part of a GoogleTest name: it must be unique and made of letters and
// digits alone.
inline const FindingCase kCases[] = {
    {"Clean", false, Nothing, Nothing,
     [](const Bbs& b) -> std::vector<std::string> {
       // The fullest set of lines, against which the other cases can be read. A missing cache, a
       // missing filelist.txt and a missing bypass.dir are all normal before a first run, so none
       // of them raises the exit status.
       return {
           "configuration: looked for CONFIG.SL2 in the current directory, CONFIG.SL2 (" + Run(b) +
               "/CONFIG.SL2): file not found",
           "configuration: looked for CONFIG.SL2 in the directory ZIVAV names, " +
               At(b, "C:\\SLBBS\\CONFIG.SL2") + ": found",
           "configuration: " + At(b, "C:\\SLBBS\\CONFIG.SL2") +
               ": 6858 bytes, version 200: accepted",
           "configuration: BBS name \"ROSTRAM TEST BBS\", 1 node, this is node 1, data path "
           "\"C:\\SLBBS\\DATA\\\"",
           "nodes: looked for NODES.SL2 in the data directory, " +
               At(b, "C:\\SLBBS\\DATA\\NODES.SL2") + ": file not found",
           "nodes: looked for NODES.SL2 in the home directory, " + At(b, "C:\\SLBBS\\NODES.SL2") +
               ": found",
           "nodes: " + At(b, "C:\\SLBBS\\NODES.SL2") + ": 2 records",
           "nodes: this node's record 1 is there",
           "swap file: TEMPF.$$$ can be made in the current directory",
           "filelist.txt: filelist.txt (" + Run(b) +
               "/filelist.txt): not there yet; a run makes it",
           "file directories: " + List(b) + ": found, its EntryCount says 3 areas",
           Cache(b) + "missing: the list's tree is walked and the cache written",
           "file directories: a walk of its tree finds 3 areas",
           "area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
               ": listed, 12 files; its description file is there",
           "area TEXTS: " + At(b, "C:\\FILES\\TEXTS\\") +
               ": listed, 12 files; its description file is there",
           "area UTILS: " + At(b, "C:\\FILES\\UTILS\\") +
               ": listed, 12 files; its description file is there",
           "bypass.dir: not there: every directory is listed",
           "verdict: a run would make the list with nothing left out (exit status 0)",
       };
     },
     0},
    {"NoConfiguration", false, Nothing, [](Bbs& b) { fs::remove(b.Layout.ConfigFile); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"configuration: looked for CONFIG.SL2 in the directory ZIVAV names, " +
                   At(b, "C:\\SLBBS\\CONFIG.SL2") + ": file not found",
               "configuration: no CONFIG.SL2 to be opened: a run stops with \"Could not open "
               "CONFIG File!\""};
     },
     2},
    {"VersionMismatch", false, [](Bbs& b) { b.Installation.Config.Version = 199; }, Nothing,
     [](const Bbs& b) -> std::vector<std::string> {
       // The size is still the expected 6858 bytes, so the version alone, 199 against at least
       // 200, is what gets the file refused.
       return {"configuration: " + At(b, "C:\\SLBBS\\CONFIG.SL2") +
               ": found 6858 bytes and version 199; expected 6858 bytes and version 200 or later: "
               "a run stops with \"Version mismatch -- Please run CONFIG program\""};
     },
     2},
    {"ConfigurationNotWritable", true, Nothing, [](Bbs& b) { Chmod(b.Layout.ConfigFile, 0444); },
     [](const Bbs& b) -> std::vector<std::string> {
       // Mode 0444 still lets the sysop read the file, yet it counts as not to be opened: the
       // configuration has to be writable too. A tree file is treated otherwise, see
       // TreeFileNotWritable.
       return {"configuration: looked for CONFIG.SL2 in the directory ZIVAV names, " +
                   At(b, "C:\\SLBBS\\CONFIG.SL2") + ": permission denied",
               "configuration: no CONFIG.SL2 to be opened: a run stops with \"Could not open "
               "CONFIG File!\""};
     },
     2},
    {"NoNodeFile", false, [](Bbs& b) { b.Installation.NodeRecords = -2; }, Nothing,
     [](const Bbs&) -> std::vector<std::string> {
       // The message speaks of CONFIG although NODES.SL2 is the file that is missing. The check
       // quotes what a run prints, so the text must not be corrected here alone.
       return {
           "nodes: no NODES.SL2 to be opened: a run stops with \"Could not open CONFIG File!\""};
     },
     2},
    {"NodeRecordsToAdd", false,
     [](Bbs& b) {
       // Node records count from 0, so a file of 1 record holds record 0 only, and three nodes
       // need records 1 to 3 added. Clean shows the same rule: one node, two records.
       b.Installation.Config.Nodes = 3;
       b.Installation.NodeRecords = 1;
     },
     Nothing,
     [](const Bbs& b) -> std::vector<std::string> {
       return {"nodes: " + At(b, "C:\\SLBBS\\NODES.SL2") +
                   ": 1 record; a run adds records 1 to 3, zeros",
               "nodes: this node's record 1 is added by a run",
               "configuration: BBS name \"ROSTRAM TEST BBS\", 3 nodes, this is node 1, data path "
               "\"C:\\SLBBS\\DATA\\\"; region locks are taken, as more than one node runs"};
     },
     0},
    {"NodeRecordBeyondTheFile", false,
     [](Bbs& b) {
       // A run adds records only up to the number of nodes, here 2, so record 9 is still beyond
       // the end of the file and reading it fails.
       b.Installation.Config.Node = 9;
       b.Installation.Config.Nodes = 2;
     },
     Nothing,
     [](const Bbs&) -> std::vector<std::string> {
       return {
           "nodes: this node's record 9 lies beyond the file: a run stops with \"READ Error "
           "100 on file C:\\SLBBS\\NODES.SL2\""};
     },
     2},
    {"ListFileIsADirectory", false, Nothing, [](Bbs& b) { fs::create_directory(b.Report()); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"filelist.txt: filelist.txt (" + Run(b) +
               "/filelist.txt): cannot be replaced (is a directory): a run stops with \"Runtime "
               "error 5 at create filelist.txt.\""};
     },
     2},
    {"ListFileInADirectoryNotWritable", true, Nothing, [](Bbs& b) { Chmod(b.RunDir, 0555); },
     [](const Bbs& b) -> std::vector<std::string> {
       // One missing permission has two effects, as both the swap file and the list are made in
       // the run directory. The message that stops the run, and with it exit status 2, comes from
       // the list.
       return {
           "swap file: TEMPF.$$$ cannot be made in the current directory (this user cannot "
           "write the directory " +
               Run(b) + "), where a run keeps the index of the areas",
           "filelist.txt: filelist.txt (" + Run(b) +
               "/filelist.txt): cannot be replaced (this user cannot write its directory " +
               Run(b) + "): a run stops with \"Runtime error 5 at create filelist.txt.\""};
     },
     2},
    {"ListFileHardLinked", false, Nothing,
     [](Bbs& b) {
       // The file must exist before it can be linked. A run replaces filelist.txt with a new file
       // instead of writing into the old one, so the second name goes on showing "old"; the list
       // is still made, hence exit status 1.
       test::WriteWholeFile(b.Report(), {'o', 'l', 'd'});
       if (link(b.Report().c_str(), (b.RunDir + "/offered.txt").c_str()) != 0) std::abort();
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"filelist.txt: filelist.txt (" + Run(b) + "/filelist.txt): can be replaced",
               "filelist.txt: filelist.txt has 1 other name (hard link), which keeps the old "
               "list; a symbolic link is the way to publish the list elsewhere"};
     },
     1},
    {"NoListOfDirectories", false, Nothing, [](Bbs& b) { fs::remove(b.Layout.FileDirList); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"file directories: " + List(b) +
               ": file not found: a run makes a list without file directories"};
     },
     1},
    {"ListIsADirectory", false, Nothing,
     [](Bbs& b) {
       // The file has to go first, as create_directory cannot take its name. A list that is absent
       // merely gives a report without file directories (status 1), but one that cannot be opened
       // as a file stops the run (status 2).
       fs::remove(b.Layout.FileDirList);
       fs::create_directory(b.Layout.FileDirList);
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"file directories: " + List(b) +
               ": is a directory: a run stops with \"OPEN Error 5 on file "
               "C:\\SLBBS\\DATA\\FILEDIR.SL2\""};
     },
     2},
    {"FreshCache", false, Nothing, CacheWritten,
     [](const Bbs& b) -> std::vector<std::string> {
       // The check walks the list's tree even when a run would be content with the cache.
       // CycleHiddenByTheCache depends on that.
       return {Cache(b) + "fresh: the index is read from it",
               "file directories: a walk of its tree finds 3 areas"};
     },
     0},
    {"CacheOlderThanItsList", false, Nothing,
     [](Bbs& b) {
       CacheWritten(b);
       // Puts the list one hour, 3600 seconds, after the cache. Age alone is no damage: the cache
       // is simply written again, and the exit status stays 0.
       test::SetModTime(b.Layout.FileDirList, test::ModTime(b.Layout.FileDirCache) + 3600);
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {Cache(b) +
               "stale, older than its list: the tree is walked and the cache written again"};
     },
     0},
    {"CacheOutOfOrder", false, Nothing,
     [](Bbs& b) {
       // Entries are 16 bytes long and sorted by name. Exchanging bytes 0 to 15 with 32 to 47
       // turns GAMES, TEXTS, UTILS into UTILS, TEXTS, GAMES.
       ChangeCache(
           b, [](ByteVector& c) { std::swap_ranges(c.begin(), c.begin() + 16, c.begin() + 32); });
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {Cache(b) +
                   "stale, its names are out of order: the tree is walked and the cache written "
                   "again",
               "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SQX: its names are out of "
               "order; the list's tree is walked instead"};
     },
     1},
    // A cache that looks fresh but names records it cannot: a run walks the tree and says why.
    {"CacheNamesARecordTwice", false, Nothing,
     [](Bbs& b) { ChangeCache(b, [](ByteVector& c) { PutU16(c, 0, GetU16(c, 16)); }); },
     [](const Bbs& b) -> std::vector<std::string> {
       // Each entry begins with its record number. Copying the number at offset 16 to offset 0
       // makes the first entry, GAMES, name the record of TEXTS, which is 3.
       return {Cache(b) +
                   "stale, entries 1 and 2 both name record 3: the tree is walked and the cache "
                   "written again",
               "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SQX: entries 1 and 2 both "
               "name record 3; the list's tree is walked instead"};
     },
     1},
    {"CacheNamesARecordOutsideTheList", false, Nothing,
     [](Bbs& b) { ChangeCache(b, [](ByteVector& c) { PutU16(c, 16, 9); }); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {Cache(b) +
                   "stale, entry 2 names record 9, outside the list's records 1 to 3: the tree is "
                   "walked and the cache written again",
               "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SQX: entry 2 names record "
               "9, outside the list's records 1 to 3; the list's tree is walked instead"};
     },
     1},
    {"CacheOfAnotherCount", false, Nothing,
     [](Bbs& b) { ChangeCache(b, [](ByteVector& c) { c.resize(32); }); },
     [](const Bbs& b) -> std::vector<std::string> {
       // 32 bytes are 2 whole entries, while the list has 3 areas. Such a cache counts as out of
       // date and not as damaged, so there is no second line and the exit status is 0.
       return {Cache(b) +
               "stale, it holds 2 entries for another number of areas: the tree is walked and the "
               "cache written again"};
     },
     0},
    {"CacheNotWritable", true, Nothing, [](Bbs& b) { Chmod(b.Layout.DataDir, 0555); },
     [](const Bbs& b) -> std::vector<std::string> {
       std::string data = b.Layout.DataDir;
       // DataDir ends in a separator, which the finding leaves off.
       data.pop_back();
       return {
           "file directories: a run cannot write the cache (this user cannot write its "
           "directory " +
           data + "): every run walks the tree again"};
     },
     1},
    {"CycleInTheList", false, [](Bbs& b) { b.Installation.Directories[2].Area.Right = 1; }, Nothing,
     [](const Bbs&) -> std::vector<std::string> {
       // Directories[2] is TEXTS, and its right link now points at record 1, which the walk has
       // already met. As the index of a damaged list is not cached, the next run walks the tree
       // and meets the damage again.
       return {
           "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: a link leads back to "
           "record 1; that branch is left out",
           "file directories: a run does not keep the index of a damaged list in its cache"};
     },
     1},
    // The run would not see it: its index comes from the cache, written before the damage.
    {"CycleHiddenByTheCache", false, Nothing,
     [](Bbs& b) {
       CacheWritten(b);
       // The list's time stamp is restored after the change. With a newer stamp the cache would be
       // stale, the run would walk the tree, and the damage would no longer be hidden from it.
       const std::time_t t = test::ModTime(b.Layout.FileDirList);
       ByteVector list = test::ReadWholeFile<ByteVector>(b.Layout.FileDirList);
       // The records start at byte 24 and take 160 bytes each, so the third begins at 24 + 320 =
       // 344, and its right link is at 349.
       list[24 + 2 * 160 + 5] = 1;  // TEXTS's right link leads back to record 1
       test::WriteWholeFile(b.Layout.FileDirList, list);
       test::SetModTime(b.Layout.FileDirList, t);
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {Cache(b) + "fresh: the index is read from it",
               "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: a link leads back to "
               "record 1; that branch is left out; a run takes its index from the cache"};
     },
     1},
    {"MoreAreasThanTheCount", false, Nothing, [](Bbs& b) { SetListEntryCount(b, 2); },
     [](const Bbs&) -> std::vector<std::string> {
       // The walk goes in order of names, so GAMES and TEXTS take the two places and UTILS is the
       // one left out.
       return {
           "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: 3 areas, but its "
           "EntryCount makes room for 2; the rest are left out",
           "area UTILS: left out: the list of file directories holds more areas than its "
           "EntryCount makes room for"};
     },
     1},
    {"FewerAreasThanTheCount", false, Nothing, [](Bbs& b) { SetListEntryCount(b, 7); },
     [](const Bbs&) -> std::vector<std::string> {
       return {
           "file directories: damaged file C:\\SLBBS\\DATA\\FILEDIR.SL2: its EntryCount says 7 "
           "areas, but a walk of its tree finds 3"};
     },
     1},
    {"AreasLeftOut", false, AreasThatCannotBeOpened, SpoilAreas,
     [](const Bbs& b) -> std::vector<std::string> {
       // Each area gets its own reason. The lines for CDROM show no host path, because an unmapped
       // drive has none. A run goes on past all four, so the status is 1 and the verdict counts
       // them.
       return {
           "area CDROM: D:\\CDROM\\: left out: its tree file D:\\CDROM\\CDROM.SL2: drive D: is not "
           "mapped; set ROSTRAM_DRIVE_D to its directory",
           "area GONE: " + At(b, "C:\\FILES\\GONE\\") + ": left out: its tree file " +
               At(b, "C:\\FILES\\GONE\\GONE.SL2") + ": no directory " + b.Host("C:\\FILES\\GONE"),
           "area NOTREE: " + At(b, "C:\\FILES\\NOTREE\\") + ": left out: its tree file " +
               At(b, "C:\\FILES\\NOTREE\\NOTREE.SL2") + ": file not found",
           "area ISDIR: " + At(b, "C:\\FILES\\ISDIR\\") + ": left out: its tree file " +
               At(b, "C:\\FILES\\ISDIR\\ISDIR.SL2") + ": is a directory",
           "verdict: a run would make the list, with 4 areas left out (exit status 1)",
       };
     },
     1},
    {"TreeFileNotReadable", true, Nothing,
     [](Bbs& b) { Chmod(b.Host("C:\\FILES\\GAMES\\GAMES.SL2"), 0); },
     [](const Bbs& b) -> std::vector<std::string> {
       // A tree file that cannot be opened costs only its own area; the run continues with the
       // others.
       return {"area GAMES: " + At(b, "C:\\FILES\\GAMES\\") + ": left out: its tree file " +
               At(b, "C:\\FILES\\GAMES\\GAMES.SL2") + ": permission denied"};
     },
     1},
    // A tree file that may only be read (a CD-ROM, no write bits) is read alone and listed.
    {"TreeFileNotWritable", true, Nothing,
     [](Bbs& b) { Chmod(b.Host("C:\\FILES\\GAMES\\GAMES.SL2"), 0444); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
               ": listed, 12 files; its description file is there"};
     },
     0},
    // Beside it, a missing description file is not made, as nothing is written there.
    {"TreeFileNotWritableWithoutDescriptionFile", true,
     [](Bbs& b) { b.Installation.Directories[1].WriteDesc = false; },
     [](Bbs& b) { Chmod(b.Host("C:\\FILES\\GAMES\\GAMES.SL2"), 0444); },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"area GAMES: " + At(b, "C:\\FILES\\GAMES\\") + ": listed, 12 files",
               "area GAMES: its description file " + At(b, "C:\\FILES\\GAMES\\GAMES.EDF") +
                   " is missing, and a run leaves it so: its tree file may only be read"};
     },
     0},
    {"DescriptionFileMissing", false,
     [](Bbs& b) { b.Installation.Directories[1].WriteDesc = false; }, Nothing,
     [](const Bbs& b) -> std::vector<std::string> {
       // The run puts this right by itself, so it is mentioned but does not raise the exit status.
       return {"area GAMES: its description file " + At(b, "C:\\FILES\\GAMES\\GAMES.EDF") +
               " is missing: a run makes it"};
     },
     0},
    {"DescriptionFileCannotBeMade", true,
     [](Bbs& b) { b.Installation.Directories[1].WriteDesc = false; },
     [](Bbs& b) { Chmod(b.Host("C:\\FILES\\GAMES"), 0555); },
     [](const Bbs& b) -> std::vector<std::string> {
       // The tree file keeps its write permission here, so a run does try to make the description
       // file and fails: status 1. In the case of the read-only tree file it does not try, and the
       // status is 0.
       return {"area GAMES: its description file " + At(b, "C:\\FILES\\GAMES\\GAMES.EDF") +
               " is missing, and a run cannot make it (this user cannot write its directory " +
               b.Host("C:\\FILES\\GAMES") + ")"};
     },
     1},
    {"BypassLines", false,
     [](Bbs& b) { b.Installation.Directories.push_back(Directory("Mixed", 1)); },
     [](Bbs& b) {
       Bypass(b, "UTILS\r\nGAMES \r\ntexts\r\nMIXED\r\nNOSUCH\r\n\r\n\r\n\r\n\r\n\r\nGAMES\r\n");
     },
     [](const Bbs& b) -> std::vector<std::string> {
       // "texts" matches TEXTS, but "MIXED" does not match Mixed: letter case is evened out in the
       // line and not in the stored area name.
       return {
           "area UTILS: " + At(b, "C:\\FILES\\UTILS\\") +
               ": left out by line 1 of bypass.dir (12 files); its description file is there",
           "area TEXTS: " + At(b, "C:\\FILES\\TEXTS\\") +
               ": left out by line 3 of bypass.dir (12 files); its description file is there",
           "area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
               ": listed, 12 files; its description file is there",
           "bypass.dir: line 1 \"UTILS\" leaves out the area UTILS",
           "bypass.dir: line 2 \"GAMES \" names no area: it ends in a blank",
           "bypass.dir: line 3 \"texts\" leaves out the area TEXTS",
           "bypass.dir: line 4 \"MIXED\" names no area: the area Mixed is stored in small "
           "letters, which no line can match",
           "bypass.dir: line 5 \"NOSUCH\" names no area: no area has that name",
           "bypass.dir: line 11 \"GAMES\" is never read: a run reads only the first ten lines",
       };
     },
     1},
    {"TreeFileCutShort", false, Nothing,
     [](Bbs& b) {
       ByteVector tree = test::ReadWholeFile<ByteVector>(b.Host("C:\\FILES\\GAMES\\GAMES.SL2"));
       tree.resize(100);
       test::WriteWholeFile(b.Host("C:\\FILES\\GAMES\\GAMES.SL2"), tree);
     },
     [](const Bbs&) -> std::vector<std::string> {
       // A tree file that opens but cannot be read through is worse than one that does not open:
       // it ends the whole run instead of leaving out one area. The verdict repeats the message
       // that stops it.
       return {kGamesCutShort,
               "verdict: a run would fail: a run stops with \"READ Error 100 on file "
               "C:\\FILES\\GAMES\\GAMES.SL2\" (exit status 2)"};
     },
     2},
    // A run reads every record of a tree it lists: one it cannot read stops it, after the tree
    // file was opened and its header read.
    {"TreeFileCutInItsRecords", false, Nothing, [](Bbs& b) { CutGames(b, 5 * 256 + 100); },
     [](const Bbs&) -> std::vector<std::string> { return {kGamesCutShort}; }, 2},
    {"TreeLinkBeyondTheFile", false, Nothing,
     [](Bbs& b) { SetGamesLink(b, GamesLeaf(b), entry_field::kRight, 40); },
     [](const Bbs&) -> std::vector<std::string> { return {kGamesCutShort}; }, 2},
    {"TreeLinkBack", false, Nothing,
     [](Bbs& b) { SetGamesLink(b, GamesLeaf(b), entry_field::kLeft, GamesTree(b).Root); },
     [](const Bbs& b) -> std::vector<std::string> {
       // The leaf's new link leads to the root, which the walk has already visited. Only that link
       // is dropped, so the area is listed in full and the damage gives status 1.
       return {
           "area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
               ": listed, 12 files; its description file is there",
           "area GAMES: damaged file C:\\FILES\\GAMES\\GAMES.SL2: a link leads back to record " +
               std::to_string(GamesTree(b).Root) + "; that branch is left out",
           "verdict: a run would make the list, with 1 damaged file (exit status 1)"};
     },
     1},
    {"TreeCountDiffersFromItsEntries", false, Nothing,
     [](Bbs& b) {
       ByteVector tree = test::ReadWholeFile<ByteVector>(GamesTreeFile(b));
       // Sets the EntryCount in the tree's header to 15 and leaves the 12 entries alone.
       PutI32(tree, kTreeHeaderOffset + 8, 15);
       test::WriteWholeFile(GamesTreeFile(b), tree);
     },
     [](const Bbs& b) -> std::vector<std::string> {
       // The number in the "listed" line is the header's count, here 15, and not the 12 that the
       // walk finds.
       return {"area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
                   ": listed, 15 files; its description file is there",
               "area GAMES: damaged file C:\\FILES\\GAMES\\GAMES.SL2: its EntryCount says 15 "
               "files, but a walk of its tree finds 12"};
     },
     1},
    // A run does not walk an area that bypass.dir leaves out.
    {"BypassedTreeCutInItsRecords", false, Nothing,
     [](Bbs& b) {
       // The same cut gives exit status 2 in TreeFileCutInItsRecords. Here bypass.dir keeps the
       // run from reading the records, so it is harmless; the 12 files in the line come from the
       // header, which the cut leaves whole.
       CutGames(b, 5 * 256 + 100);
       Bypass(b, "GAMES\r\n");
     },
     [](const Bbs& b) -> std::vector<std::string> {
       return {"area GAMES: " + At(b, "C:\\FILES\\GAMES\\") +
               ": left out by line 1 of bypass.dir (12 files); its description file is there"};
     },
     0},
};

}  // namespace cases
}  // namespace rostram::test
