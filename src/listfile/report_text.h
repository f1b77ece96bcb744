// The fixed lines of filelist.txt around the entries: the header, each directory's section head
// and the totals, without their line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace rostram {

// Text followed by blanks, cut to the width.
std::string Field(std::string_view text, std::size_t width);

std::vector<std::string> HeaderLines(const DosDate& date, const std::string& bbsName);
// `label` is the directory's name in its column (Field of kLabelWidth).
std::vector<std::string> SectionHeadLines(const std::string& label, const std::string& description,
                                          std::int64_t count);
std::vector<std::string> TotalLines(const std::string& bbsName, std::int64_t total);

}  // namespace rostram
