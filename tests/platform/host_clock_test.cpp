// The host clock at the host's rate and faster reads one monotonic clock with one arithmetic:
// readings taken together agree, whatever the load (the bounds allow seconds between them).
#include "platform/posix/host_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace rostram {
namespace {

TEST(HostClock, CountsTicksAtItsSpeed) {
  constexpr std::int64_t kSlack = 10 * 19;  // ten seconds of ticks for a machine that stalls
  for (std::uint32_t speed : {2u, 10u}) {
    SCOPED_TRACE(speed);
    HostClock host;
    HostClock fast(speed);
    const std::uint32_t before = host.TickCounter();
    const std::uint32_t quick = fast.TickCounter();
    const std::uint32_t after = host.TickCounter();
    // The counters wrap at 2^32, the faster one sooner: compared as differences.
    const auto from = static_cast<std::int32_t>(quick - before * speed);
    const auto to = static_cast<std::int32_t>((after + 1) * speed - quick);
    EXPECT_GE(from, -kSlack * speed);
    EXPECT_GE(to, -kSlack * speed);
    EXPECT_LE(static_cast<std::int64_t>(from) + to, (after - before + 1) * speed + kSlack * speed);
  }
}

}  // namespace
}  // namespace rostram
