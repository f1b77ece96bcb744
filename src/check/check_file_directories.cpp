/*
 * Tells what a run would meet in the list of file directories: whether the list opens, how its
 * cache stands, and whether the areas on its tree agree with the count it states. The catalogue is
 * opened first, and the cache and walk facts are read from the catalogue code afterwards, so they
 * describe that opening. Everything learnt goes out as a finding, and the weight given to it
 * decides the verdict. The result only says whether the check may go on.
 */
#include <string>

#include "areas/catalogue.h"
#include "check/findings.h"
#include "check/sections.h"
#include "platform/host_mapping.h"
#include "recfile/record_file.h"

namespace rostram {

namespace {

constexpr std::string_view kTopic = "file directories";
const std::string kList = "the list of file directories ";
constexpr std::string_view kCacheHidesIt = "; a run takes its index from the cache";

std::string Shown(const std::string& dosName) {
  return NameWithHostPath(dosName, HostMappingOf({dosName, NameOrigin::kData}));
}

// The result is what CheckFileDirectoryList returns. An absent list gives true, because a run goes
// on without file directories and the sysop only has something to mend. Any other failure gives
// false, because a run stops there.
bool ListNotOpened() {
  const CatalogueFailure& failure = LastCatalogueFailure(kFileDirs);
  if (CatalogueAbsent(failure)) {
    Find(kTopic,
         kList + CatalogueFailureWords(failure) + ": a run makes a list without file directories",
         FindingWeight::kMend);
    return true;
  }
  Find(kTopic,
       kList + CatalogueFailureWords(failure) + ": a run stops with \"OPEN Error " +
           std::to_string(failure.Code) + " on file " + failure.List + "\"",
       FindingWeight::kFails);
  return false;
}

// A cache the run could not replace leaves every run walking the tree.
void CheckCache(bool damaged) {
  const CacheFacts& cache = LastCacheFacts(kFileDirs);
  Find(kTopic, "cache " + Shown(cache.Name) + ": " + CacheFactsWords(cache));
  FindDamagedFile(kTopic, cache.Name);
  // A loaded cache is not about to be replaced, so whether it could be written does not matter.
  if (cache.Use == CacheUse::kLoaded) return;
  // This comes before the look at the target: the index of a damaged list is not kept, so a cache
  // that cannot be written would cost that run nothing.
  if (damaged) {
    Find(kTopic, "a run does not keep the index of a damaged list in its cache");
    return;
  }
  PublishTarget target;
  Files().LookAtPublishTarget({cache.Name, NameOrigin::kData}, Naming::kReplacesEntry, target);
  if (target.Verdict != kDosOk) {
    Find(kTopic,
         "a run cannot write the cache (" + target.Why + "): every run walks the tree again",
         FindingWeight::kMend);
  }
}

// When the run takes its index from the cache, the check walks the tree all the same: a cache
// may hide damage that a run meets only once the list changes.
std::int32_t WalkedAreas(bool& walkStopped) {
  const IndexWalk& walk = LastIndexWalk(kFileDirs);
  // The walk made while opening is used again, so the tree is walked here only when the index came
  // from elsewhere.
  if (walk.Walked) return walk.Areas;
  try {
    return AreasByWalk(kFileDirs);
  } catch (const ProgramStop&) {
    // The flag is needed because the 0 returned below could also be the count of an empty tree.
    walkStopped = true;
    Find(kTopic,
         "a walk of its tree stops: \"" + CheckConsole().LastLine() +
             "\"; a run takes its index from the cache and does not walk it",
         FindingWeight::kDamage);
    return 0;
  }
}

void CheckWalk(const std::string& list, std::int32_t counted) {
  bool walkStopped = false;
  const std::int32_t walked = WalkedAreas(walkStopped);
  if (walkStopped) return;
  Find(kTopic, "a walk of its tree finds " + std::to_string(walked) + " areas");
  const bool runWalks = LastIndexWalk(kFileDirs).Walked;
  FindDamagedFile(kTopic, list, runWalks ? "" : kCacheHidesIt);
  // Compared only when the run skips the walk. With an EntryCount of 12 and 10 areas walked, the
  // finding says 12 areas, but a walk finds 10, and adds that a run takes its index from the
  // cache.
  if (!runWalks && walked != counted) {
    Find(kTopic,
         "damaged: its EntryCount says " + std::to_string(counted) + " areas, but a walk finds " +
             std::to_string(walked) + std::string(kCacheHidesIt),
         FindingWeight::kDamage);
  }
  // One finding for each area, so that the verdict line counts them one by one as areas left out.
  for (const std::string& name : LastIndexWalk(kFileDirs).Beyond) {
    Find("area " + name,
         "left out: " + kList + "holds more areas than its EntryCount makes room for",
         FindingWeight::kLeftOut);
  }
}

}  // namespace

bool CheckFileDirectoryList() {
  if (!OpenCatalogue(kFileDirs, "")) return ListNotOpened();
  RecordFile& list = Catalogues[kFileDirs].List;
  const std::int32_t counted = TreeCount(list);
  Find(kTopic, kList + Shown(list.File.Name) + ": found, its EntryCount says " +
                   std::to_string(counted) + " areas");
  CheckCache(LastIndexWalk(kFileDirs).Damaged);
  // A walk that stops here does not change the result: it is tried only where a run would use the
  // cache and go on.
  CheckWalk(list.File.Name, counted);
  return true;
}

}  // namespace rostram
