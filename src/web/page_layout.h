// What every page shares: the head (UTF-8, a viewport that fits a phone, the one style sheet
// and script of the catalogue, both local files), the site's name and links to its parts, and
// the foot with the day the catalogue was made.
#pragma once

#include <string>

#include "publish/page_file.h"

namespace rostram {

struct SiteInfo {
  std::string Title;  // UTF-8, clean (markup.h CleanUtf8)
  std::string Made;   // YYYY-MM-DD
};

enum class SitePart { kAreas, kNewFiles, kSearch };

void StartSite(SiteInfo info);
const SiteInfo& Site();

inline constexpr const char* kStyleSheet = "catalogue.css";
inline constexpr const char* kScript = "catalogue.js";

// The page up to its main heading, which is `heading` (escaped HTML text, also the page's
// title) followed by the markup `headingTail`.
void BeginPage(PageFile& page, const std::string& heading, SitePart part,
               const std::string& headingTail = {});
void EndPage(PageFile& page);

}  // namespace rostram
