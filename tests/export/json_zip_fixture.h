// What the tests of --json and --zip share: a small BBS of three areas (one that bypass.dir
// leaves out, a stored date that is no calendar date, texts beyond ASCII), the built
// rostram-export run on it, and the outputs read back.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>
#include <vector>

#include "export/export_fixture.h"

namespace rostram::test {

inline const std::string kSchema =
    std::string(ROSTRAM_SOURCE_DIR) + "/doc/rostram-export.schema.json";
inline const std::string kSchemaCheck =
    std::string(ROSTRAM_SOURCE_DIR) + "/tests/export/json_schema_check.py";
inline const std::string kPython = "/usr/bin/python3";

// Three areas; UPLOADS is bypassed. 95.13.40 makes no calendar date.
inline const std::string kSmallBbs = kBbsTop +
                                     "date-style dash\n"
                                     "bypass UPLOADS\n"
                                     "dir UTILS C:\\FILES\\UTILS\\\n"
                                     "  description DOS utilities\n"
                                     "  file PKZ204G.EXE 202574 1993-02-01 311 PKZIP 2.04g\n"
                                     "  file ARJ241A.EXE 248137 95.13.40 7 ARJ \x84\xAB\n"
                                     "dir GAMES C:\\FILES\\GAMES\\\n"
                                     "  description Shareware games\n"
                                     "  file DOOM19S.ZIP 2393190 1995-02-01 421 DOOM 1.9\n"
                                     "  file KEEN1.ZIP 240640 1991-12-14 87 Commander Keen 1\n"
                                     "  file WOLF3D.ZIP 695348 1993-02-11 0 Wolfenstein 3-D\n"
                                     "dir UPLOADS C:\\FILES\\UPLOADS\\\n"
                                     "  file NEW.ZIP 100 1996-01-01 0 unchecked\n";

class JsonZipRun : public ExportRun {
 protected:
  // rostram-export with `args`, which must succeed.
  void ExportOk(std::vector<std::string> args) {
    ChildResult r = Export(std::move(args));
    ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;
  }

  // The JSON at `path`, parsed as strict UTF-8.
  static void ParseJson(const std::string& path, rapidjson::Document& doc) {
    const std::string text = test::ReadWholeFile(path);
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
    ASSERT_FALSE(doc.HasParseError())
        << rapidjson::GetParseError_En(doc.GetParseError()) << " at " << doc.GetErrorOffset();
  }

  // The bytes of a file, or "(none)" where there is no file.
  static std::string BytesOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "(none)";
    return test::ReadWholeFile(path);
  }
};

}  // namespace rostram::test
