// The built programs run as another user from a build directory that user may not enter, as
// when root builds a clone under /root or in a private mktemp -d: the tests that meet
// permissions run rostram and rostram-check as a user of no account.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_support.h"
#include "e2e/usage_screen.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// In the child, before exec: nobody's user and group alone, or the child ends with 125.
bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
         geteuid() == kNobody;
}

struct BuiltProgram {
  const char* Built;
  std::vector<std::string> Arguments;
  std::string Output;
};

TEST(PrivateBuild, ItsProgramsRunAsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
  const BuiltProgram programs[] = {
      {ROSTRAM_BIN, {}, kUsage},
      {ROSTRAM_CHECK_BIN, {"--version"}, "rostram-check (rostram) " ROSTRAM_VERSION "\n"},
  };
  test::TempDir build;  // the private directory
  test::TempDir work;   // where it runs, open to every user
  ASSERT_EQ(chmod(build.Path().c_str(), 0700), 0);
  ASSERT_EQ(chmod(work.Path().c_str(), 0755), 0);
  for (const BuiltProgram& p : programs) {
    SCOPED_TRACE(p.Built);
    const std::string copy = build.File(fs::path(p.Built).filename().string());
    fs::copy_file(p.Built, copy, fs::copy_options::overwrite_existing);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    std::vector<std::string> argv = {copy};
    argv.insert(argv.end(), p.Arguments.begin(), p.Arguments.end());
    ChildResult run = RunChild(argv, work.Path(), {.InChild = BecomeNobody});
    EXPECT_EQ(run.ExitCode, 0) << "127: the program could not be reached, 125: no user change";
    EXPECT_EQ(run.Output.substr(0, p.Output.size()), p.Output);
  }
}

}  // namespace
}  // namespace rostram::test
