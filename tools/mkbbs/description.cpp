/*
 * Reads a BBS description line by line into a Description, and writes the installation it
 * describes. ParseDescription splits each line into a Statement and hands it to ParseStatement,
 * which takes the installation-wide keywords and passes the rest to ParseDirectoryStatement.
 * Directory statements act on the directory started last, so order matters: dir comes before its
 * files, and a file before a link that changes it. Errors travel as std::runtime_error and leave
 * ParseDescription with the line number in front. WriteDescription then hands the result to
 * WriteInstallation and adds bypass.dir.
 */
#include "mkbbs/description.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace rostram::mkbbs {

namespace {

using test::Shape;

// One statement: its words, and where each word starts, for the rest-of-line fields.
struct Statement {
  int LineNumber = 0;
  std::string Line;
  std::vector<std::string> Words;
  // Starts[i] is the offset of Words[i] in Line; Split adds to both vectors together.
  std::vector<std::size_t> Starts;

  // ParseDescription recognises the "line " at the front and does not add a number again, so keep
  // the two in step.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("line " + std::to_string(LineNumber) + ": " + what + ": " + Line);
  }
  // Turns a missing word into an error about the statement, so callers can ask for a word without
  // counting first.
  const std::string& Word(std::size_t i) const {
    if (i >= Words.size()) Fail("too few words");
    return Words[i];
  }
  // n includes the keyword, which the message leaves out: NeedWords(2) reports 1 expected value.
  void NeedWords(std::size_t n) const {
    if (Words.size() != n) Fail("expected " + std::to_string(n - 1) + " value(s)");
  }
  // The line from word i on, leading blanks dropped, trailing ones kept; empty when absent.
  std::string RestFrom(std::size_t i) const {
    return i < Starts.size() ? Line.substr(Starts[i]) : std::string();
  }
};

Statement Split(int lineNumber, std::string line) {
  // getline leaves the '\r' of a CR LF line ending, which would otherwise become part of the last
  // word or of a rest-of-line field.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  Statement s;
  s.LineNumber = lineNumber;
  s.Line = line;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Reached after trailing blanks; going on would record an empty word.
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    s.Starts.push_back(start);
    s.Words.push_back(line.substr(start, i - start));
  }
  return s;
}

// The whole word has to be a decimal number: "12x", "+5" and an empty word are refused, "-5" is
// taken.
std::int64_t Number(const Statement& s, const std::string& word) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size()) s.Fail("not a number '" + word + "'");
  return v;
}

// Parsed in 64 bits first, so a value too large for 32 bits is reported and not cut down.
std::int32_t Number32(const Statement& s, const std::string& word) {
  std::int64_t v = Number(s, word);
  if (v < INT32_MIN || v > INT32_MAX) s.Fail("number out of range '" + word + "'");
  return static_cast<std::int32_t>(v);
}

std::uint8_t Byte(const Statement& s, const std::string& word) {
  std::int64_t v = Number(s, word);
  if (v < 0 || v > 255) s.Fail("not a byte '" + word + "'");
  return static_cast<std::uint8_t>(v);
}

// Bytes, rounded up to 128-byte units, or units given outright ("987u").
std::int32_t SizeUnits(const Statement& s, const std::string& word) {
  // Units skip the sign check below, so "-1u" gives -1, a size that cannot be had from bytes.
  if (!word.empty() && word.back() == 'u') return Number32(s, word.substr(0, word.size() - 1));
  std::int64_t bytes = Number(s, word);
  if (bytes < 0) s.Fail("negative size (give units, such as -1u)");
  // Rounds up: 0 bytes give 0 units, 1 and 128 give 1, 129 gives 2.
  std::int64_t units = (bytes + 127) / 128;
  if (units > INT32_MAX) s.Fail("size too large");
  return static_cast<std::int32_t>(units);
}

// Empty parts are kept, and a word without the separator comes back as one part. "98..5" gives
// three parts, and Byte then refuses the empty middle one.
std::vector<std::string> SplitOn(const std::string& word, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = word.find(sep, start);
    parts.push_back(word.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// YYYY-MM-DD, stored as the BBS stores it (years from 1900, month, day), or the stored bytes
// Y.S.T.
std::array<std::uint8_t, 3> StoredDate(const Statement& s, const std::string& word) {
  // A dot selects the stored bytes, which are checked only to be bytes. 98.13.40 is accepted, so a
  // date that no calendar has can be put into a file.
  if (word.find('.') != std::string::npos) {
    auto p = SplitOn(word, '.');
    if (p.size() != 3) s.Fail("date bytes are year.second.third");
    return {Byte(s, p[0]), Byte(s, p[1]), Byte(s, p[2])};
  }
  auto p = SplitOn(word, '-');
  if (p.size() != 3) s.Fail("a date is YYYY-MM-DD or year.second.third");
  std::int64_t year = Number(s, p[0]);
  std::int64_t month = Number(s, p[1]);
  std::int64_t day = Number(s, p[2]);
  // 2155 is the last year that one byte counted from 1900 can hold. 1998-07-05 is stored as 98, 7,
  // 5.
  if (year < 1900 || year > 1900 + 255 || month < 1 || month > 12 || day < 1 || day > 31) {
    s.Fail("not a date");
  }
  return {static_cast<std::uint8_t>(year - 1900), static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day)};
}

// The reference points into the Directories vector and holds only until the next directory is
// added.
test::DirectoryInstall& CurrentDir(const Statement& s, Description& d) {
  if (d.Installation.Directories.empty()) s.Fail("statement outside a directory");
  return d.Installation.Directories.back();
}

test::FileEntryDescription& FileAtRecord(const Statement& s, test::DirectoryInstall& dir,
                                         std::int64_t record) {
  // Only files read so far can be found, so a statement that names a record has to follow that
  // file's line. Record 1 is Files[0].
  if (record < 1 || record > static_cast<std::int64_t>(dir.Tree.Files.size())) {
    s.Fail("no such record (files count from 1, in the order given)");
  }
  return dir.Tree.Files[static_cast<std::size_t>(record - 1)];
}

void ParseFile(const Statement& s, Description& d) {
  test::DirectoryInstall& dir = CurrentDir(s, d);
  test::FileEntryDescription f;
  f.FileName = s.Word(1);
  f.Size = SizeUnits(s, s.Word(2));
  f.Date = StoredDate(s, s.Word(3));
  f.Downloads = Number32(s, s.Word(4));
  // The description may hold blanks and may be missing, so the words are not counted here; Word
  // already reports any of the four required fields that is absent.
  f.Description = s.RestFrom(5);
  // The limits are checked before the entry is added, so a refused file leaves the directory as it
  // was.
  if (f.FileName.size() > 12) s.Fail("a file name has at most 12 characters");
  if (f.Description.size() > 163) s.Fail("a file description has at most 163 characters");
  dir.Tree.Files.push_back(std::move(f));
}

void ParseLink(const Statement& s, Description& d) {
  s.NeedWords(4);
  test::DirectoryInstall& dir = CurrentDir(s, d);
  test::FileEntryDescription& f = FileAtRecord(s, dir, Number(s, s.Word(1)));
  // Only the record being changed has to exist. The target may be any 32-bit number, including 0
  // for no link, its own record or one past the last file.
  std::int32_t to = Number32(s, s.Word(3));
  if (s.Word(2) == "left") {
    f.Left = to;
  } else if (s.Word(2) == "right") {
    f.Right = to;
  } else {
    s.Fail("a link is left or right");
  }
}

void ParseDirectoryStatement(const Statement& s, Description& d) {
  // The first word exists because ParseDescription skips lines without words.
  const std::string& key = s.Words[0];
  if (key == "dir") {
    s.NeedWords(3);
    test::DirectoryInstall dir;
    dir.Area.Name = s.Word(1);
    dir.Area.Path = s.Word(2);
    if (dir.Area.Name.size() > 8) s.Fail("a directory name has at most 8 characters");
    d.Installation.Directories.push_back(std::move(dir));
  } else if (key == "description") {
    CurrentDir(s, d).Area.Description = s.RestFrom(1);
  } else if (key == "shape") {
    s.NeedWords(2);
    // Replaces the whole TreeShape, its Root included, so a root statement has to come after shape
    // to take effect.
    CurrentDir(s, d).Tree.Tree = ParseShape(s.Word(1));
  } else if (key == "attr") {
    s.NeedWords(2);
    // The attribute is kept twice, in the directory's tree and in its area record; setting both
    // keeps them equal.
    CurrentDir(s, d).Tree.Attr = Byte(s, s.Word(1));
    CurrentDir(s, d).Area.Attr = Byte(s, s.Word(1));
  } else if (key == "root") {
    s.NeedWords(2);
    CurrentDir(s, d).Tree.Tree.Root = Number32(s, s.Word(1));
  } else if (key == "count") {
    s.NeedWords(2);
    CurrentDir(s, d).Tree.EntryCount = Number32(s, s.Word(1));
  } else if (key == "link") {
    ParseLink(s, d);
  } else if (key == "no-tree") {
    CurrentDir(s, d).WriteTree = false;
  } else if (key == "no-desc") {
    CurrentDir(s, d).WriteDesc = false;
  } else if (key == "file") {
    ParseFile(s, d);
  } else {
    s.Fail("unknown statement '" + key + "'");
  }
}

void ParseStatement(const Statement& s, Description& d) {
  test::InstallationDescription& in = d.Installation;
  const std::string& key = s.Words[0];
  if (key == "bbs") {
    in.Config.BbsName = s.RestFrom(1);
  } else if (key == "home") {
    s.NeedWords(2);
    in.HomeDir = s.Word(1);
  } else if (key == "datapath") {
    s.NeedWords(2);
    in.Config.DataPath = s.Word(1);
  } else if (key == "node") {
    s.NeedWords(2);
    in.Config.Node = static_cast<std::int16_t>(Number(s, s.Word(1)));
  } else if (key == "nodes") {
    s.NeedWords(2);
    in.Config.Nodes = static_cast<std::int16_t>(Number(s, s.Word(1)));
  } else if (key == "version") {
    s.NeedWords(2);
    in.Config.Version = static_cast<std::int16_t>(Number(s, s.Word(1)));
  } else if (key == "date-style") {
    s.NeedWords(2);
    if (s.Word(1) != "dash" && s.Word(1) != "slash") s.Fail("date-style is dash or slash");
    in.Config.DateStyle = s.Word(1) == "dash" ? 0 : 1;
  } else if (key == "config-size") {
    s.NeedWords(2);
    std::int64_t n = Number(s, s.Word(1));
    // Shifts bind tighter than comparisons, so the upper limit is 1 << 20, or 1048576 bytes.
    if (n < 0 || n > 1 << 20) s.Fail("config-size out of range");
    in.Config.Size = static_cast<std::size_t>(n);
  } else if (key == "node-records") {
    s.NeedWords(2);
    // WriteInstallation writes no NODES.SL2 for values below -1, so "none" becomes -2; -1 would
    // ask for one record more than there are nodes.
    in.NodeRecords = s.Word(1) == "none" ? -2 : static_cast<int>(Number(s, s.Word(1)));
  } else if (key == "list-shape") {
    s.NeedWords(2);
    in.ListShape = ParseShape(s.Word(1));
  } else if (key == "workdir") {
    s.NeedWords(2);
    d.WorkDir = s.Word(1);
  } else if (key == "bypass") {
    // The text starts 7 characters after the start of the keyword: the 6 of "bypass" and one
    // separator. With two blanks the second belongs to the text, which RestFrom would drop. A bare
    // "bypass" adds an empty line.
    d.WriteBypass = true;
    // Exactly what follows "bypass ": blanks and case matter to the check.
    d.BypassLines.push_back(s.Line.size() > s.Starts[0] + 7 ? s.Line.substr(s.Starts[0] + 7)
                                                            : std::string());
  } else {
    // Keywords not known here go on, so the error for an unknown statement comes from there.
    ParseDirectoryStatement(s, d);
  }
}

}  // namespace

// Knows only the word and not its line, so its errors carry no line number; ParseDescription adds
// one.
test::TreeShape ParseShape(const std::string& word) {
  test::TreeShape t;
  if (word == "balanced") {
    t.Kind = Shape::Balanced;
  } else if (word == "right") {
    t.Kind = Shape::ChainRight;
  } else if (word == "left") {
    t.Kind = Shape::ChainLeft;
  } else if (word == "inserted") {
    t.Kind = Shape::Inserted;
  } else if (word == "unlinked") {
    t.Kind = Shape::Unlinked;
  } else if (word == "random" || word.rfind("random:", 0) == 0) {
    t.Kind = Shape::Random;
    // "random:" is 7 characters long, so the seed starts at offset 7. "random:42" gives seed 42,
    // while "random" and "random:" keep the default seed.
    if (word.size() > 7) {
      std::uint32_t seed = 0;
      auto [end, ec] = std::from_chars(word.data() + 7, word.data() + word.size(), seed);
      if (ec != std::errc() || end != word.data() + word.size()) {
        throw std::runtime_error("bad random seed: " + word);
      }
      t.Seed = seed;
    }
  } else {
    throw std::runtime_error("unknown tree shape '" + word +
                             "' (balanced, right, left, random[:SEED], inserted, unlinked)");
  }
  return t;
}

Description ParseDescription(std::istream& in) {
  Description d;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    Statement s = Split(lineNumber, line);
    // Tested after splitting, so an indented '#' also starts a comment line. The check for no
    // words has to come first, since the second test reads the first word.
    if (s.Words.empty() || s.Words[0][0] == '#') continue;
    try {
      ParseStatement(s, d);
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      // Errors from Statement::Fail already name the line and pass through unchanged. Others, such
      // as a bad shape, get the line number and text from the Fail below.
      if (what.rfind("line ", 0) == 0) throw;
      s.Fail(what);
    }
  }
  return d;
}

void WriteDescription(const Description& d, const std::string& driveC) {
  // A copy, because DriveC has to be set and the caller's description is const.
  test::InstallationDescription description = d.Installation;
  description.DriveC = driveC;
  test::WriteInstallation(description);
  std::string work = test::HostPathOf(d.WorkDir, driveC);
  test::MakeDirectories(work);
  // The work directory has been created by now, so it exists even when there is no bypass.dir.
  if (!d.WriteBypass) return;
  test::ByteVector bytes;
  for (const std::string& l : d.BypassLines) {
    bytes.insert(bytes.end(), l.begin(), l.end());
    // CR LF ends each line, the last one too.
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  // The file name is appended directly, so a slash is added where the path lacks one. An empty
  // path is left alone, since "/" would turn it into the root directory.
  if (!work.empty() && work.back() != '/') work += '/';
  test::WriteWholeFile(work + "bypass.dir", bytes);
}

}  // namespace rostram::mkbbs
