// The night's job (rostram-night) of this build on the sample BBS: when a night passes, when it
// fails, what it prints where, what it logs, and the command line of rostram-export it builds
// from the settings.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/report_fixture.h"

namespace rostram::test {
namespace {

const std::string kNight = ROSTRAM_NIGHT_BIN;
// The full text of the warning for a bypass.dir holding only NOSUCH. A night that passes must have
// exactly this on standard error, while a failing one need only begin with it, since the verdict
// follows.
const std::string kNoArea =
    "rostram: bypass.dir line 1 \"NOSUCH\" names no area: no area has that name\n";

class NightRun : public ReportRun {
 protected:
  void SetUp() override {
    ReportRun::SetUp();
    ASSERT_NO_FATAL_FAILURE(MkBbs({ROSTRAM_SOURCE_DIR "/sample/sample-bbs.txt", driveC_}));
  }

  std::string ListDir() const { return Host("C:\\SLBBS\\LISTS"); }
  std::string ListFile() const { return ListDir() + "/filelist.txt"; }
  std::string Log() const { return root_ + "/log/filelist.log"; }
  std::string Calls() const { return root_ + "/export-calls"; }

  // The sample BBS's settings, with `more` lines after them.
  void WriteSettings(const std::string& more = "") const {
    // The job reads this as shell text, so ZIVAV is in single quotes to keep its backslash. `more`
    // comes last because a later assignment replaces an earlier one: the case that adds
    // ZIVAV='C:\NOBBS' relies on that to override the good value above it.
    test::WriteWholeFile(settings_, "ROSTRAM_DRIVE_C=" + driveC_ +
                                        "\nZIVAV='C:\\SLBBS'\nROSTRAM_LIST_DIR=" + ListDir() +
                                        "\nROSTRAM_LOG=" + Log() + "\n" + more);
  }

  // A stand-in for rostram-export, which is not what these tests try: it notes its directory
  // and its arguments, one a line, prints `error` on standard error and exits with `status`.
  std::string StandInExporter(int status, const std::string& error = "") const {
    const std::string path = root_ + "/rostram-export";
    // `error` becomes the format of the shell's printf, which expands its backslashes: C:\\X.SL2\n
    // in the script is printed as C:\X.SL2 and a line end. A single quote or a percent sign in it
    // would break the script or the output. Calls are appended, so a second run of the exporter
    // would show up as extra lines.
    test::WriteWholeFile(path, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } >>" + Calls() +
                                   "\nprintf '" + error + "' >&2\nexit " + std::to_string(status) +
                                   "\n");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  ChildResult Night(Environment env = {}) const {
    return RunChild({kNight, settings_}, root_, {.Env = env});
  }

  // Initialized after the base class is constructed, so root_ must have its value by then; setting
  // it only in SetUp would be too late.
  std::string settings_ = root_ + "/settings";
};

TEST_F(NightRun, PassesOnlyANightWithoutWarningsOrWithWarningsLetPass) {
  struct Case {
    const char* Name;
    std::string Bypass;  // bypass.dir; empty: none
    std::string Settings;
    int ExitCode;
    std::string Error;  // what standard error holds, or starts with when the night fails
  };
  // Exit code 65 marks a night whose list was made but which had a warning. ROSTRAM_WARNINGS=pass
  // turns that into 0 yet leaves the warning on standard error, and leaving the setting out acts
  // like `fail`.
  const Case cases[] = {
      {"a clean night", "", "", 0, ""},
      {"an area left out by bypass.dir", "UPLOADS\n", "", 0, ""},
      {"a bypass.dir line that names no area", "NOSUCH\n", "", 65, kNoArea},
      {"the same said to fail", "NOSUCH\n", "ROSTRAM_WARNINGS=fail\n", 65, kNoArea},
      {"warnings let pass", "NOSUCH\n", "ROSTRAM_WARNINGS=pass\n", 0, kNoArea},
      {"no configuration where ZIVAV says", "", "ZIVAV='C:\\NOBBS'\n", 1, "rostram: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string bypass = ListDir() + "/bypass.dir";
    // The cases share one BBS, so what the previous one left is removed first; otherwise an old
    // list or log could satisfy the checks below. Results are ignored because the files may not
    // exist.
    unlink(bypass.c_str());
    unlink(ListFile().c_str());
    unlink(Log().c_str());
    if (!c.Bypass.empty()) test::WriteWholeFile(bypass, c.Bypass);
    WriteSettings(c.Settings);
    ChildResult r = Night();
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output << r.Error;
    const std::string log = test::ReadWholeFile(Log());
    // Only the case expected to end with 1 may lack this line: a night failed for its warnings,
    // with 65, has still made its list.
    EXPECT_TRUE(Has(log, " fileList.txt was made in the directory you ran this program\n") ||
                c.ExitCode == 1)
        << log;
    EXPECT_TRUE(Has(log, "(exit status " + std::to_string(c.ExitCode) + ")\n")) << log;
    if (c.ExitCode == 0) {
      EXPECT_EQ(r.Error, c.Error);
      EXPECT_EQ(r.Output, "") << "a good night prints no console, for cron to mail nothing";
      EXPECT_TRUE(Has(test::ReadWholeFile(ListFile()), "Total files on Harbor Lights BBS"));
    } else {
      // The warnings as they came, then the verdict; the console for the mail and the journal.
      EXPECT_EQ(r.Error.substr(0, c.Error.size()), c.Error);
      EXPECT_TRUE(Has(r.Error, "\nrostram-night: ")) << r.Error;
      EXPECT_EQ(r.Output.rfind("The night's console:\n", 0), 0u) << r.Output;
    }
  }
}

TEST_F(NightRun, RunsTheExportAfterTheListWhenTheSettingsNameItsOutputs) {
  struct Case {
    const char* Name;
    std::string Settings;
    int ExporterStatus;
    std::string ExporterError;
    // Begins with a line end because the check puts ListDir() before it, which completes the
    // directory's line. Empty means that the exporter must not be called at all.
    std::string Calls;  // what the stand-in noted: its directory, then its arguments
    int ExitCode;
  };
  const std::string every =
      "ROSTRAM_EXPORT_HTML=/srv/www/bbs\nROSTRAM_EXPORT_JSON=bbs.json\n"
      "ROSTRAM_EXPORT_NEW_FILES=new.txt\nROSTRAM_EXPORT_ZIP=bbs.zip\nROSTRAM_EXPORT_DAYS=7\n"
      "ROSTRAM_EXPORT_TITLE='Harbor Lights'\n";
  const std::string everyCall =
      "\n--html\n/srv/www/bbs\n--json\nbbs.json\n--new-files\nnew.txt\n"
      "--zip\nbbs.zip\n--days\n7\n--title\nHarbor Lights\n";
  // ROSTRAM_EXPORT_DAYS alone names no output, so nothing is called. A failing exporter's status,
  // 2, becomes the night's own, while one that exits with 0 but writes to standard error gives 65
  // unless warnings are let pass.
  const Case cases[] = {
      {"no output named", "ROSTRAM_EXPORT_DAYS=7\n", 0, "", "", 0},
      {"every output", every, 0, "", everyCall, 0},
      {"a JSON file since a day", "ROSTRAM_EXPORT_JSON=a.json\nROSTRAM_EXPORT_SINCE=2027-01-01\n",
       0, "", "\n--json\na.json\n--since\n2027-01-01\n", 0},
      {"an export that fails", "ROSTRAM_EXPORT_ZIP=bbs.zip\n", 2, "", "\n--zip\nbbs.zip\n", 2},
      {"an export that warns", "ROSTRAM_EXPORT_ZIP=bbs.zip\n", 0,
       "rostram: damaged file C:\\\\X.SL2\\n", "\n--zip\nbbs.zip\n", 65},
      {"an export whose warning is let pass", "ROSTRAM_EXPORT_ZIP=bbs.zip\nROSTRAM_WARNINGS=pass\n",
       0, "rostram: damaged file C:\\\\X.SL2\\n", "\n--zip\nbbs.zip\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    unlink(Calls().c_str());
    WriteSettings(c.Settings);
    ChildResult r =
        Night({{"ROSTRAM_EXPORT_PROGRAM", StandInExporter(c.ExporterStatus, c.ExporterError)}});
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output << r.Error;
    const std::string calls =
        test::FileExists(Calls()) ? test::ReadWholeFile(Calls()) : std::string();
    // The job is started in root_, so finding ListDir() here shows that it runs the exporter in
    // the list's directory, where relative names such as bbs.json then fall.
    EXPECT_EQ(calls, c.Calls.empty() ? "" : ListDir() + c.Calls);
  }
}

// The note goes to standard error but does not count as a warning: ROSTRAM_WARNINGS is not set
// here, and the night still ends with 0 and its list made.
TEST_F(NightRun, AMissingExportIsSkippedWithANote) {
  WriteSettings("ROSTRAM_EXPORT_JSON=bbs.json\n");
  ChildResult r = Night({{"ROSTRAM_EXPORT_PROGRAM", root_ + "/no-such-export"}});
  EXPECT_EQ(r.ExitCode, 0) << r.Error;
  EXPECT_EQ(r.Error, "rostram-night: " + root_ +
                         "/no-such-export is not installed: the outputs that " + settings_ +
                         " names are not made\n");
  EXPECT_TRUE(Has(test::ReadWholeFile(ListFile()), "Total files on Harbor Lights BBS"));
}

TEST_F(NightRun, SettingsThatCannotServeEndTheNightBeforeAnyRun) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Settings;  // written to the settings file; empty: no file
    int ExitCode;
    std::string Error;
  };
  // The last two settings texts set ROSTRAM_LIST_DIR first, so that the complaint can only be
  // about the line after it and not about a missing list directory.
  const Case cases[] = {
      {"no settings file", {settings_}, "", 78, "cannot read the settings file " + settings_},
      {"no list directory", {settings_}, "ZIVAV=C:\\\\SLBBS\n", 78, "sets no ROSTRAM_LIST_DIR"},
      {"not shell text",
       {settings_},
       "ROSTRAM_LIST_DIR=/x\nif then\n",
       78,
       "is not a list of NAME=VALUE lines"},
      {"warnings neither fail nor pass",
       {settings_},
       "ROSTRAM_LIST_DIR=/x\nROSTRAM_WARNINGS=ignore\n",
       78,
       "ROSTRAM_WARNINGS in " + settings_ + " is 'ignore'"},
      {"an option", {"--go"}, "", 64, ""},
      {"two settings files", {settings_, settings_}, "", 64, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    unlink(settings_.c_str());
    if (!c.Settings.empty()) test::WriteWholeFile(settings_, c.Settings);
    // Built by hand because Night passes exactly one argument, the settings file, and two of these
    // cases need others.
    std::vector<std::string> argv = {kNight};
    argv.insert(argv.end(), c.Arguments.begin(), c.Arguments.end());
    ChildResult r = RunChild(argv, root_);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Error;
    EXPECT_TRUE(Has(r.Error, c.Error)) << r.Error;
    EXPECT_FALSE(test::FileExists(ListFile()));
  }
}

// In the child, before exec: nobody's user and group alone, or the child ends with 125.
bool BecomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  // The order matters: setuid comes last, since once root's user is given up the process may no
  // longer change its groups.
  return nobody != nullptr && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
         setuid(nobody->pw_uid) == 0;
}

// Started as root (as the service starts it, or root's crontab), the job makes the list as
// ROSTRAM_USER, so that what a run creates belongs to the BBS; its log stays root's.
TEST_F(NightRun, FromRootTheListIsMadeAsTheBbsUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make the list as another user";
  const passwd* nobody = getpwnam("nobody");
  const group* itsGroup = nobody == nullptr ? nullptr : getgrgid(nobody->pw_gid);
  if (nobody == nullptr || itsGroup == nullptr) GTEST_SKIP() << "no account nobody here";
  // Copied at once, because getpwnam and getgrgid return pointers to storage that a later lookup
  // may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const std::string groupName = itsGroup->gr_name;
  namespace fs = std::filesystem;
  // Lets nobody pass through the test's directory to drive C: below it.
  fs::permissions(root_, fs::perms(0755));
  // The loop below yields only what lies inside the drive's directory, so the directory itself is
  // changed here. There lchown changes a symbolic link itself and not the file it points to.
  ASSERT_EQ(chown(driveC_.c_str(), uid, gid), 0);
  for (const auto& e : fs::recursive_directory_iterator(driveC_)) {
    ASSERT_EQ(lchown(e.path().c_str(), uid, gid), 0) << e.path();
  }
  // Tries as nobody what the job will need: to execute rostram and enter the list's directory. A
  // parent directory outside the test's control may forbid either, which says nothing about the
  // job, so the test is then skipped. The word sh fills $0, so the two paths arrive as $1 and $2.
  ChildResult reach =
      RunChild({"/bin/sh", "-c", "test -x \"$1\" && cd \"$2\"", "sh", ROSTRAM_BIN, ListDir()},
               root_, {.InChild = BecomeNobody});
  if (reach.ExitCode != 0) {
    GTEST_SKIP() << "nobody cannot reach the built rostram or the temporary directory " << root_;
  }
  WriteSettings("ROSTRAM_USER=nobody\nROSTRAM_GROUP=" + groupName + "\n");
  // Started without BecomeNobody, so the job is still root here and has to change user itself, as
  // the settings tell it.
  ChildResult r = Night();
  ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;
  struct stat list;
  ASSERT_EQ(stat(ListFile().c_str(), &list), 0);
  EXPECT_EQ(list.st_uid, uid);
  EXPECT_EQ(list.st_gid, gid);
  struct stat log;
  ASSERT_EQ(stat(Log().c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, 0u);
}

}  // namespace
}  // namespace rostram::test
