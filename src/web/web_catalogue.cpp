#include "web/web_catalogue.h"

namespace rostram {

void CreateWebCatalogue(const std::string&) {}
void WriteWebCatalogue(const WebSettings&, const std::vector<NewFile>&) {}
void PublishWebCatalogue() {}
void DropWebCatalogue() {}

}  // namespace rostram
