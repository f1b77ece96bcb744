// The JSON and the zip are published as the list is: whole or not at all. A failed run leaves
// every earlier output byte for byte and nothing beside them; a symbolic link of the sysop's
// leads to the file that is replaced; a replaced file keeps its owner, group and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/json_zip_fixture.h"
#include "support/entries_under.h"
#include "support/small_mount.h"

namespace rostram::test {
namespace {

// Another user and group, the BBS user's stand-ins; no account need exist for them.
constexpr uid_t kBbsUser = 4242;
constexpr gid_t kBbsGroup = 4243;

class JsonZipPublishTest : public JsonZipRun {
 protected:
  void SetUp() override {
    JsonZipRun::SetUp();
    MakeBbs(kSmallBbs);
  }
  // The outputs of an earlier run, each with bytes of its own.
  void WriteEarlierOutputs() {
    for (const char* name : {"cat.json", "lists.zip", "new.txt"}) {
      WriteWholeFile(Out(name), std::string("earlier ") + name);
    }
  }
  // The three outputs; `option` given `path` instead of its own where it is named.
  std::vector<std::string> AllOutputs(const std::string& option = "",
                                      const std::string& path = "") const {
    std::vector<std::string> args;
    for (const auto& [o, name] : {std::pair{"--json", "cat.json"}, std::pair{"--zip", "lists.zip"},
                                  std::pair{"--new-files", "new.txt"}}) {
      args.insert(args.end(), {o, o == option ? path : Out(name)});
    }
    return args;
  }
};

struct Failure {
  const char* Name;
  // Spoils the run in the test's directory `root`, whose configuration is `config`; gives an
  // option and the path it is to take instead of its own, or none.
  std::function<std::vector<std::string>(const std::string& root, const std::string& config)> Spoil;
};

class FailedRunTest : public JsonZipPublishTest, public ::testing::WithParamInterface<Failure> {};

const std::vector<Failure> kFailures = {
    {"TheZipsDirectoryIsMissing",
     [](const std::string& root, const std::string&) {
       return std::vector<std::string>{"--zip", root + "/gone/lists.zip"};
     }},
    {"TheJsonsDirectoryIsMissing",
     [](const std::string& root, const std::string&) {
       return std::vector<std::string>{"--json", root + "/gone/cat.json"};
     }},
    {"TheJsonIsADirectory",
     [](const std::string& root, const std::string&) {
       std::filesystem::create_directory(root + "/adir");
       return std::vector<std::string>{"--json", root + "/adir"};
     }},
    {"TheConfigurationIsDamaged",
     [](const std::string&, const std::string& config) {
       std::filesystem::resize_file(config, 100);
       return std::vector<std::string>{};
     }},
};

TEST_P(FailedRunTest, KeepsEveryEarlierOutputAndLeavesNothingBeside) {
  WriteEarlierOutputs();
  const std::vector<std::string> spoilt = GetParam().Spoil(root_, Host("C:\\SLBBS\\CONFIG.SL2"));
  const std::vector<std::string> args =
      spoilt.empty() ? AllOutputs() : AllOutputs(spoilt[0], spoilt[1]);
  const std::vector<std::string> before = EntriesUnder(root_);
  ChildResult r = Export(args);
  EXPECT_EQ(r.ExitCode, 2) << r.Output << r.Error;
  EXPECT_EQ(EntriesUnder(root_), before);
  for (const char* name : {"cat.json", "lists.zip", "new.txt"}) {
    EXPECT_EQ(BytesOf(Out(name)), std::string("earlier ") + name) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRunTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

// A disk that fills while libzip writes the archive: the failure met inside libzip's call is the
// run's own run-time error, and nothing of the archive is left.
TEST_F(JsonZipPublishTest, ADiskThatFillsUnderTheZipKeepsEveryOutput) {
  MkBbs({"--synthetic", driveC_, "--dirs", "3", "--files", "30000"});
  SmallMount disk(root_ + "/disk", 64 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  const std::string zip = disk.Path() + "/lists.zip";
  const std::string json = Host("C:\\") + "/cat.json";
  WriteWholeFile(zip, "earlier zip");
  WriteWholeFile(json, "earlier json");
  const std::vector<std::string> before = EntriesUnder(root_);
  ChildResult r = Export({"--json", json, "--zip", zip}, "C:\\", {{"ZIVAV", "C:\\SLBBS"}});
  EXPECT_EQ(r.ExitCode, 2) << r.Output << r.Error;
  EXPECT_NE(r.Output.find("Runtime error 101"), std::string::npos) << r.Output;
  EXPECT_EQ(BytesOf(zip), "earlier zip");
  EXPECT_EQ(BytesOf(json), "earlier json");
  std::vector<std::string> after = EntriesUnder(root_);
  std::erase(after, "c/SLBBS/DATA/FILEDIR.SQX");
  EXPECT_EQ(after, before);
}

// The same run unspoilt replaces all three: the failures above are the spoiling's.
TEST_F(JsonZipPublishTest, AGoodRunReplacesEveryOutput) {
  WriteEarlierOutputs();
  std::vector<std::string> before = EntriesUnder(root_);
  ExportOk(AllOutputs());
  // The run's own index cache, as rostram GO makes it; nothing else.
  before.insert(std::find(before.begin(), before.end(), "c/SLBBS/DATA/FILEDIR.SL2") + 1,
                "c/SLBBS/DATA/FILEDIR.SQX");
  EXPECT_EQ(EntriesUnder(root_), before) << "nothing beside the outputs";
  for (const char* name : {"cat.json", "lists.zip", "new.txt"}) {
    EXPECT_NE(BytesOf(Out(name)), std::string("earlier ") + name) << name;
  }
  rapidjson::Document doc;
  ParseJson(Out("cat.json"), doc);
}

// The sysop publishes the outputs elsewhere through links of his own: the files they lead to
// are replaced, the links stay.
TEST_F(JsonZipPublishTest, ASymbolicLinkOfTheSysopsLeadsToTheFileReplaced) {
  const std::string web = root_ + "/web";
  std::filesystem::create_directory(web);
  for (const char* name : {"cat.json", "lists.zip"}) {
    WriteWholeFile(web + "/" + name, "earlier");
    ASSERT_EQ(symlink((web + "/" + name).c_str(), Out(name).c_str()), 0);
  }
  ExportOk({"--json", Out("cat.json"), "--zip", Out("lists.zip")});
  for (const char* name : {"cat.json", "lists.zip"}) {
    EXPECT_TRUE(IsSymlink(Out(name))) << name;
    EXPECT_EQ(std::filesystem::read_symlink(Out(name)), web + "/" + name);
  }
  rapidjson::Document doc;
  ParseJson(web + "/cat.json", doc);
  EXPECT_EQ(ReadWholeFile(web + "/lists.zip").rfind("PK\x03\x04", 0), 0u);
  EXPECT_EQ(EntriesUnder(web), (std::vector<std::string>{"cat.json", "lists.zip"}));
}

// A run from root's crontab leaves the files to the BBS user; any run keeps their mode.
TEST_F(JsonZipPublishTest, AReplacedOutputKeepsItsOwnerAndMode) {
  const bool root = geteuid() == 0;
  for (const char* name : {"cat.json", "lists.zip"}) {
    WriteWholeFile(Out(name), "earlier");
    ASSERT_EQ(chmod(Out(name).c_str(), 0604), 0);
    if (root) {
      ASSERT_EQ(chown(Out(name).c_str(), kBbsUser, kBbsGroup), 0);
    }
  }
  ExportOk({"--json", Out("cat.json"), "--zip", Out("lists.zip")});
  for (const char* name : {"cat.json", "lists.zip"}) {
    struct stat st;
    ASSERT_EQ(stat(Out(name).c_str(), &st), 0);
    EXPECT_NE(ReadWholeFile(Out(name)), "earlier") << name;
    EXPECT_EQ(st.st_mode & 07777, 0604u) << name;
    if (root) {
      EXPECT_EQ(st.st_uid, kBbsUser) << name;
      EXPECT_EQ(st.st_gid, kBbsGroup) << name;
    }
  }
}

}  // namespace
}  // namespace rostram::test
