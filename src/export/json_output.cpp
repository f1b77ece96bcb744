#include "export/json_output.h"

namespace rostram {

void CreateJsonOutput(const std::string&) {}
void WriteJsonOutput() {}
void PublishJsonOutput() {}
void DropJsonOutput() {}

}  // namespace rostram
