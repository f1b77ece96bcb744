// The verdict the findings add up to, and its words.
#include "check/findings.h"

#include <gtest/gtest.h>

namespace rostram::test {
namespace {

using W = FindingWeight;

// Each case gives the weights in the order they are found. Three findings such as kLeftOut, kFact,
// kLeftOut give verdict 1 and "2 areas", since kFact adds nothing to the counts.
TEST(Verdict, TheWorstFindingDecides) {
  struct Case {
    std::vector<W> Weights;
    int Verdict;
    const char* Line;
  } cases[] = {
      {{}, 0, "verdict: a run would make the list with nothing left out (exit status 0)"},
      {{W::kFact, W::kFact},
       0,
       "verdict: a run would make the list with nothing left out (exit status 0)"},
      {{W::kLeftOut, W::kFact, W::kLeftOut},
       1,
       "verdict: a run would make the list, with 2 areas left out (exit status 1)"},
      {{W::kDamage, W::kLeftOut, W::kMend},
       1,
       "verdict: a run would make the list, with 1 area left out, 1 damaged file and 1 thing to "
       "mend (exit status 1)"},
      {{W::kUnsure},
       1,
       "verdict: a run would make the list, with a file a node held, which was not waited for "
       "(exit status 1)"},
      {{W::kLeftOut, W::kFails, W::kFails},
       2,
       "verdict: a run would fail: the first failure (exit status 2)"},
  };
  for (const Case& c : cases) {
    StartFindings();
    // The text of a kFails finding is repeated in the verdict line; for the other weights only
    // their number or kind shows.
    for (W w : c.Weights) Find("topic", w == W::kFails ? "the first failure" : "text", w);
    EXPECT_EQ(Verdict(), c.Verdict);
    EXPECT_EQ(VerdictLine(), c.Line);
  }
  // The findings are kept outside the test, so the last case's failures are cleared for whatever
  // runs next.
  StartFindings();
}

}  // namespace
}  // namespace rostram::test
