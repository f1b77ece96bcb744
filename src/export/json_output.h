// --json FILE: every area and every file of the catalogue with its fields, in UTF-8, written as
// a stream (the files are never all in memory). Its form is doc/rostram-export.schema.json.
#pragma once

#include <string>

namespace rostram {

void CreateJsonOutput(const std::string& target);
void WriteJsonOutput();
void PublishJsonOutput();
void DropJsonOutput();

}  // namespace rostram
