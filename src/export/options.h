// rostram-export's command line:
//
//   rostram-export [--html DIR] [--json FILE] [--new-files FILE] [--zip FILE]
//                  [--days N | --since YYYY-MM-DD] [--title TEXT] [--help] [--version]
//
// Each option takes its value as the next word or after '='.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/calendar.h"

namespace rostram {

inline constexpr std::int32_t kDefaultNewDays = 7;
// A window longer than a DOS date can span is no window.
inline constexpr std::int32_t kLongestNewDays = 128 * 366;

struct ExportOptions {
  std::string Html, Json, NewFiles, Zip;
  std::int32_t Days = kDefaultNewDays;
  bool SinceGiven = false;
  CalendarDate Since;
  std::string Title;  // the web catalogue's title; the BBS name where empty
  bool Help = false, Version = false;
  bool AnyOutput() const {
    return !Html.empty() || !Json.empty() || !NewFiles.empty() || !Zip.empty();
  }
};

// False for a usage error, said in `error` (without the program's name).
bool ParseExportOptions(const std::vector<std::string_view>& arguments, ExportOptions& options,
                        std::string& error);

// The usage screen, each line ended.
std::string ExportUsage();

}  // namespace rostram
