// index.html: the catalogue's name, the day it was made, its totals, the areas with their
// counts and newest upload, and the chart of uploads.
#pragma once

#include "web/upload_chart.h"

namespace rostram {

void WriteIndexPage(const UploadChart& chart);

}  // namespace rostram
