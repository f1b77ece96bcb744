/*
 * Generates an installation in two passes: WriteSynthetic first has the common files written from
 * a list of directories, then makes each directory's tree file by itself. File entries come from a
 * callback, one at a time, so no list of them is built here. Their contents depend on the file's
 * index and the directory's name; the seed bears only on tree shapes and record order. ShapeOf
 * runs before OrderOf, which may still set the seed in the shape.
 */
#include "mkbbs/synthetic.h"

#include <cstdio>
#include <stdexcept>

#include "mkbbs/description.h"

namespace rostram::mkbbs {

namespace {

// A cheap, well-mixed hash, so sizes, dates and counts vary without a generator's state.
std::uint64_t Mix(std::uint64_t x) {
  // The shifts bring high bits down, since a multiplication carries changes only upward;
  // SyntheticFile can then cut several fields from one hash.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Five digits make an eight-character DOS name, DIR00001, which is why WriteSynthetic stops at
// 99999 directories.
std::string DirName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "DIR%05d", i);
  return name;
}

test::TreeShape ShapeOf(const SyntheticDescription& description, int dirIndex) {
  static const char* const kMixed[] = {"balanced", "random", "right", "left"};
  test::TreeShape shape = ParseShape(
      description.Shape == "mixed" ? std::string(kMixed[dirIndex % 4]) : description.Shape);
  // Without a seed in the word, each directory gets its own: seed 1 gives the directory of index 2
  // the seed 3. With random:SEED the parsed shape is left alone.
  if (shape.Kind == test::Shape::Random && description.Shape.find(':') == std::string::npos) {
    shape.Seed = description.Seed + static_cast<std::uint32_t>(dirIndex);
  }
  if (shape.Kind == test::Shape::Inserted || shape.Kind == test::Shape::Unlinked) {
    throw std::runtime_error("a synthetic BBS takes balanced, right, left, random or mixed");
  }
  return shape;
}

// Each directory's upload order is drawn from a seed of its own.
test::RecordOrder OrderOf(const SyntheticDescription& description, test::TreeShape& shape,
                          int dirIndex) {
  if (description.Order == "name") return test::RecordOrder::Name;
  if (description.Order != "upload") throw std::runtime_error("--order is name or upload");
  // A random shape already has its seed from ShapeOf, and changing it here would override the one
  // given as random:SEED.
  if (shape.Kind != test::Shape::Random) {
    shape.Seed = description.Seed + static_cast<std::uint32_t>(dirIndex);
  }
  return test::RecordOrder::Upload;
}

}  // namespace

void SyntheticFile(std::int64_t i, const std::string& dirName, test::FileEntryDescription& out) {
  std::uint64_t h = Mix(static_cast<std::uint64_t>(i) * 1000003ULL + dirName.size());
  char name[16];
  std::snprintf(name, sizeof name, "F%07lld.ZIP", static_cast<long long>(i));
  out.FileName = name;
  // Mostly small archives, now and then a large one.
  out.Size = static_cast<std::int32_t>(h % 16 == 0 ? h % 400000 : h % 8000);
  // Days stop at 28, so the date exists in any month; the year byte runs from 88 to 99.
  out.Date = {static_cast<std::uint8_t>(88 + (h >> 8) % 12),
              static_cast<std::uint8_t>(1 + (h >> 16) % 12),
              static_cast<std::uint8_t>(1 + (h >> 24) % 28)};
  out.Downloads = static_cast<std::int32_t>((h >> 32) % 500);
  out.Description = "Synthetic file " + std::to_string(i + 1) + " of " + dirName;
  // `out` may still hold an earlier entry, so the optional parts are cleared.
  out.Left.reset();
  out.Right.reset();
  out.Patches.clear();
}

void WriteSynthetic(const SyntheticDescription& description, const std::string& driveC) {
  if (description.Dirs < 0 || description.Dirs > 99999)
    throw std::runtime_error("--dirs is 0 to 99999");
  if (description.Files < 0) throw std::runtime_error("--files is not negative");
  // With no directories the loops below do not run, and the files would be dropped silently.
  if (description.Dirs == 0 && description.Files > 0)
    throw std::runtime_error("files need a directory");

  test::InstallationDescription in;
  in.DriveC = driveC;
  in.Config.BbsName = "Synthetic BBS";
  in.Config.Nodes = description.Nodes;
  for (int d = 1; d <= description.Dirs; ++d) {
    test::DirectoryInstall dir;
    dir.Area.Name = DirName(d);
    dir.Area.Path = "C:\\FILES\\" + dir.Area.Name + "\\";
    dir.Area.Description = "Synthetic directory " + std::to_string(d);
    dir.WriteTree = false;  // written below, one file at a time
    in.Directories.push_back(std::move(dir));
  }
  test::InstallationLayout layout = test::WriteInstallation(in);

  for (int d = 0; d < description.Dirs; ++d) {
    const test::DirectoryInstall& dir = in.Directories[static_cast<std::size_t>(d)];
    // The first directories take the remainder: 1000 files in 3 directories make 334, 333 and 333.
    std::int64_t count =
        description.Files / description.Dirs + (d < description.Files % description.Dirs ? 1 : 0);
    // Names have seven digits, so beyond this they would outgrow eight characters. The first
    // directory has the largest share, so an excess shows before any tree is written.
    if (count > 9999999) throw std::runtime_error("at most 9,999,999 files per directory");
    test::DirectoryTreeDescription tree;
    tree.Tree = ShapeOf(description, d);
    tree.Order = OrderOf(description, tree.Tree, d);
    std::string dirPath = test::HostPathOf(dir.Area.Path, driveC);
    test::MakeDirectories(dirPath);
    if (dirPath.back() != '/') dirPath += '/';
    const std::string name = dir.Area.Name;
    test::WriteGeneratedDirectoryTree(
        dirPath + name + ".SL2", tree, count,
        [&name](std::int64_t i, test::FileEntryDescription& out) { SyntheticFile(i, name, out); });
  }
}

}  // namespace rostram::mkbbs
