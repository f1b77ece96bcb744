#include "export/zip_output.h"

namespace rostram {

void CreateZipOutput(const std::string&) {}
void WriteZipOutput(const std::vector<NewFile>*, const NewFilesWindow&) {}
void PublishZipOutput() {}
void DropZipOutput() {}

}  // namespace rostram
