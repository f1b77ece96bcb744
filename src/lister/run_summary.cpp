/*
 * Notes gather in memory in the order they come and go out together at the end; unless listMade
 * was set, the final write does nothing.
 */
#include "lister/run_summary.h"

#include <vector>

#include "platform/console.h"

namespace rostram {

namespace {

std::vector<std::string> noted;
bool listMade = false;

}  // namespace

void StartRunSummary() {
  noted.clear();
  listMade = false;
}

void NoteForSummary(std::string line) {
  noted.push_back(std::move(line));
}

void NoteListMade() {
  listMade = true;
}

void WriteRunSummary() {
  if (!listMade) return;
  for (const std::string& line : noted) WriteDiagnostic(line);
}

}  // namespace rostram
