// The built rostram without its start word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_support.h"
#include "e2e/usage_screen.h"
#include "support/temp_dir.h"

namespace rostram::test {
namespace {

TEST(ProgramExecutable, ShowsTheUsageScreenAndWritesNothing) {
  for (const char* parameter : {"", "Go", "GOX"}) {
    SCOPED_TRACE(parameter);
    test::TempDir dir;
    std::vector<std::string> argv = {ROSTRAM_BIN};
    if (*parameter != '\0') argv.push_back(parameter);
    ChildResult run = RunChild(argv, dir.Path());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, kUsage);
    EXPECT_EQ(run.Error, "");
    EXPECT_TRUE(EntriesUnder(dir.Path()).empty());
  }
}

}  // namespace
}  // namespace rostram::test
