// --json FILE: every area and every file of the catalogue with its fields, in UTF-8, written as
// a stream (the files are never all in memory). Its form is doc/rostram-export.schema.json.
#pragma once

#include <string>
#include <vector>

#include "export/output_tasks.h"

namespace rostram {

void CreateJsonOutput(const std::string& target);
// The JSON's tasks: the one that writes the document, then `helpers` that make its areas' pieces
// ahead of it (none: the document is made by the one alone). The catalogue is read.
void AddJsonOutputTasks(unsigned helpers, std::vector<OutputTask>& tasks);
void PublishJsonOutput();
void DropJsonOutput();

}  // namespace rostram
