// End-to-end runs of the built rostram-export beside the built rostram, on installations written
// by rostram-mkbbs in a fresh scratch directory.
#pragma once

#include <string>
#include <vector>

#include "e2e/report_fixture.h"

namespace rostram::test {

inline const std::string kRostramExport = ROSTRAM_EXPORT_BIN;

class ExportRun : public ReportRun {
 protected:
  // Runs rostram-export with `args` where rostram runs (C:\SLBBS\), drive C: mapped.
  ChildResult Export(std::vector<std::string> args, const std::string& workDir = "C:\\SLBBS\\",
                     Environment env = {}) {
    env["ROSTRAM_DRIVE_C"] = driveC_;
    args.insert(args.begin(), kRostramExport);
    return RunChild(args, Host(workDir), {.Env = env});
  }
  // A path in the directory both programs run in.
  std::string Out(const std::string& name) const { return Host("C:\\SLBBS\\") + "/" + name; }
};

}  // namespace rostram::test
