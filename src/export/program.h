// rostram-export: the catalogue read as a run reads it, then every output asked for.
#pragma once

#include <string_view>
#include <vector>

namespace rostram {

inline constexpr int kExportFailed = 2;
inline constexpr int kExportUsage = 64;

int RunExport(const std::vector<std::string_view>& arguments);

}  // namespace rostram
