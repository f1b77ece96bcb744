// The built rostram-check on installations written with the fixture library, beside the built
// rostram on the same ones.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reliability/harness.h"

namespace rostram::test {

using namespace rostram::test;

struct CheckResult {
  int ExitCode = -1;
  std::vector<std::string> Lines;  // standard output, a line each
  std::string Output;
  std::string Error;
};

// Runs rostram-check in the installation's run directory with the run's environment.
inline CheckResult RunChecker(const Bbs& bbs, ChildSetup setup = {},
                              const std::vector<std::string>& args = {}) {
  setup.ErrorTo = test::kCaptured;
  std::vector<std::string> argv = {ROSTRAM_CHECK_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildResult f = test::RunChild(argv, bbs.RunDir, ForInstallation(bbs, setup));
  return CheckResult{f.ExitCode, SplitLines(f.Output, "\n"), f.Output, f.Error};
}

inline bool HasLine(const CheckResult& r, const std::string& line) {
  return std::find(r.Lines.begin(), r.Lines.end(), line) != r.Lines.end();
}

// The areas the check says a run lists, in the order it gives them.
inline std::vector<std::string> ListedAreas(const CheckResult& r) {
  std::vector<std::string> names;
  for (const std::string& line : r.Lines) {
    if (line.rfind("area ", 0) != 0) continue;
    const std::size_t colon = line.find(": ");
    if (line.find(": listed, ") == std::string::npos) continue;
    names.push_back(line.substr(5, colon - 5));
  }
  return names;
}

}  // namespace rostram::test
