/*
 * Writes a whole BBS installation to disk from one description: configuration files in the home
 * directory, area lists in the data directory, and the files of each file directory where its own
 * path puts them. WriteInstallation settles and creates the two directories first, because the
 * helpers build file names by appending to them. Each helper fills its part of the one
 * InstallationLayout that is returned.
 */
#include "bbswriter/bbs_writer.h"
#include "writer_parts.h"

namespace rostram::test {

namespace {

// Keeps the slash: "a/b.SL2" gives "a/", and a name without a slash gives ".".
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void WriteConfiguration(const InstallationDescription& description, InstallationLayout& out) {
  out.ConfigFile = out.HomeDir + "CONFIG.SL2";
  WriteConfigFile(out.ConfigFile, description.Config);
  out.NodesFile = out.HomeDir + "NODES.SL2";
  // -1 asks for one record more than there are nodes, so Nodes = 1 gives 2 records. Anything below
  // -1 writes no file, though NodesFile is still set.
  int nodes =
      description.NodeRecords == -1 ? description.Config.Nodes + 1 : description.NodeRecords;
  if (description.NodeRecords >= -1) WriteNodesFile(out.NodesFile, nodes);
}

void WriteFileDirectories(const InstallationDescription& description, InstallationLayout& out) {
  AreaListDescription list;
  list.Tree = description.ListShape;
  list.RecordSize = description.ListRecordSize;
  list.EntryCount = description.ListEntryCount;
  for (const DirectoryInstall& d : description.Directories) list.Areas.push_back(d.Area);
  out.FileDirList = out.DataDir + "FILEDIR.SL2";
  out.FileDirCache = out.DataDir + "FILEDIR.SQX";
  out.FileDirTree = WriteAreaList(out.FileDirList, list);
  for (const DirectoryInstall& d : description.Directories) {
    std::string tree = HostPathOf(d.Area.Path + d.Area.Name + ".SL2", description.DriveC);
    std::string desc = HostPathOf(d.Area.Path + d.Area.Name + ".EDF", description.DriveC);
    if (d.WriteTree || d.WriteDesc) MakeDirectories(DirectoryOf(tree));
    // Pushed even when the file is not written, so index i in these vectors still matches
    // Directories[i].
    out.TreeFiles.push_back(tree);
    out.DescFiles.push_back(desc);
    out.DirectoryTrees.push_back(d.WriteTree ? WriteDirectoryTree(tree, d.Tree) : TreeLayout{});
    if (d.WriteDesc) WriteDescriptionFile(desc);
  }
}

void WriteSubboards(const InstallationDescription& description, InstallationLayout& out) {
  out.SubboardList = out.DataDir + "SUBBOARD.SL2";
  out.SubboardCache = out.DataDir + "SUBBOARD.SQX";
  // The two paths are already set, so the caller gets them even when no list is written.
  if (!description.Subboards) return;
  AreaListDescription subs;
  subs.Areas = *description.Subboards;
  subs.Tree = description.ListShape;
  WriteAreaList(out.SubboardList, subs);
}

}  // namespace

InstallationLayout WriteInstallation(const InstallationDescription& description) {
  InstallationLayout out;
  out.HomeDir = writer::WithSlash(HostPathOf(description.HomeDir, description.DriveC));
  out.DataDir = writer::WithSlash(HostPathOf(description.Config.DataPath, description.DriveC));
  MakeDirectories(out.HomeDir);
  MakeDirectories(out.DataDir);
  WriteConfiguration(description, out);
  WriteFileDirectories(description, out);
  WriteSubboards(description, out);
  return out;
}

}  // namespace rostram::test
