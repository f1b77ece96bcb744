#include <set>
#include <string>

#include "check/findings.h"
#include "check/sections.h"
#include "recfile/damage_record.h"

namespace rostram {

namespace {

// The damaged files told so far: each is told once, with every harm met before it was told.
std::set<std::string> toldFiles;

const DamagedFile* DamageOf(const std::string& name) {
  for (const DamagedFile& file : DamagedFiles()) {
    if (file.Name == name) return &file;
  }
  return nullptr;
}

}  // namespace

void StartDamageFindings() {
  toldFiles.clear();
}

void FindDamagedFile(std::string_view topic, const std::string& name, std::string_view unseen) {
  const DamagedFile* file = DamageOf(name);
  if (file == nullptr || !toldFiles.insert(name).second) return;
  Find(topic, DamagedFileWords(*file) + std::string(unseen), FindingWeight::kDamage);
}

void FindOtherDamage() {
  for (const DamagedFile& file : DamagedFiles()) FindDamagedFile("damage", file.Name);
}

}  // namespace rostram
