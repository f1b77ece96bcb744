// bypass.dir, the file of directory names that the report leaves out: how one of its lines is
// matched to an area, and why a line that names no area misses.
//
// The report reads the file anew for every directory, at most its first ten lines, and leaves
// the directory out when one of them, upper-cased, equals the area's Name exactly: a trailing
// blank or an area stored in small letters can never match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace rostram {

inline constexpr std::string_view kBypassName = "bypass.dir";
inline constexpr int kBypassLinesRead = 10;

// Whether a line of bypass.dir, as read, names the area `name` (as stored in the catalogue).
bool BypassLineNames(std::string line, std::string_view name);

// Every line of bypass.dir, to the end of its text. The code of the open or of a read that
// failed, else 0; a file that cannot be opened gives no lines.
DosCode ReadBypassFile(std::vector<std::string>& lines);
// The lines of bypass.dir that the report looks at: ten, an end of the text giving empty ones,
// as a read there does; none when it cannot be opened (every directory is then written).
DosCode ReadBypassLines(std::vector<std::string>& lines);

// Whether the report leaves out the area `name`: one of those ten lines names it.
bool BypassLeavesOut(const std::vector<std::string>& lines, std::string_view name);

// Why a line names none of the areas `names`, in words ("it ends in a blank", "the area Games
// is stored in small letters, which no line can match", "no area has that name"); empty when
// it names one, and for an empty line, which names nothing and is never shown.
std::string BypassLineMiss(const std::string& line, const std::vector<std::string>& names);

}  // namespace rostram
